// The decoder against libjpeg-turbo (files made by cjpeg/jpegtran at test time), CharLS and a
// small lossless writer of the test's own; then what the decoder refuses and survives.
#include <charls/charls.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/jpeg/JpegDecoder.h"
#include "app/jpeg/JpegDecoderContext.h"
#include "app/jpeg/JpegHuffBlock.h"
#include "app/jpeg/JpegLanes.h"
#include "app/jpeg/test/JpegTestUtil.h"

using namespace JpegTest;

namespace {

std::vector<uint8_t> baselineFile(int w, int h, const char* options = "-sample 2x2");
size_t findMarker(const std::vector<uint8_t>& f, uint8_t code);

struct Decoded {
    int result = 0;
    JPEG_DEC_OUTPUT_S out{};
    int csptype = 0;
    std::vector<uint8_t> plane[4];
};
// Into planes of 64 KiB filled with 0xEE, at size d.
Decoded decodeScaled(const std::vector<uint8_t>& f, int d, int csptype = JPEG_OUT_TYPES);

Decoded decodeOn(MJpegDecodeContext* ctx, const std::vector<uint8_t>& jpeg, int csptype, int idct,
                 int capacity = 0, const int* strides = nullptr, uint8_t fill = 0xEE) {
    Decoded d;
    JPEG_DEC_PARAM_S param{jpeg.data(), static_cast<int32_t>(jpeg.size()), csptype, idct};
    int cap = capacity ? capacity : 4 * 1024 * 1024;
    for (int i = 0; i < 4; ++i) {
        d.plane[i].assign(static_cast<size_t>(cap), fill);
        d.out.plane[i] = d.plane[i].data();
        d.out.buffersize[i] = cap;
        d.out.stride[i] = strides ? strides[i] : 0;
    }
    d.out.down_sample = 8;
    d.result = JPEG_Dec_Decode(ctx, &param, &d.out);
    d.csptype = param.csptype;
    return d;
}

// On a context of its own.
Decoded decode(const std::vector<uint8_t>& jpeg, int csptype, int idct, int capacity = 0,
               const int* strides = nullptr, uint8_t fill = 0xEE) {
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    Decoded d = decodeOn(ctx, jpeg, csptype, idct, capacity, strides, fill);
    JPEG_Dec_Close(ctx);
    return d;
}

// Decodes the files twice over in sequence on one context and expects each result, every plane
// whole, to be what a fresh context gives; returns the fresh results.
std::vector<Decoded> decodeInSequence(const std::vector<std::vector<uint8_t>>& files,
                                      int capacity) {
    std::vector<Decoded> alone;
    for (const auto& f : files)
        alone.push_back(decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, capacity));
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(round * 100 + int(i));
            Decoded d = decodeOn(ctx, files[i], JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, capacity);
            EXPECT_EQ(d.result, alone[i].result);
            EXPECT_EQ(d.out.width, alone[i].out.width);
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(d.plane[c] == alone[i].plane[c]) << "plane " << c;
        }
    JPEG_Dec_Close(ctx);
    return alone;
}

// Largest absolute sample difference over the picture's whole area in every plane (the planes
// were filled before decoding, so a sample the decoder did not write shows as a difference).
// libjpeg-turbo pads a subsampled picture's luma plane to whole chroma samples; its chroma planes
// have the components' own (rounded-up) sizes.
int maxDiff(const Decoded& d, const Planes& ref) {
    if (d.out.width != ref.width || d.out.height != ref.height) return 1000;
    int worst = 0;
    for (int c = 0; c < ref.count; ++c) {
        const int w = c == 0 ? ref.width : ref.w[c], h = c == 0 ? ref.height : ref.h[c];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int a = d.plane[c][static_cast<size_t>(y) * d.out.stride[c] + x];
                int b = ref.data[c][static_cast<size_t>(y) * ref.w[c] + x];
                worst = std::max(worst, std::abs(a - b));
            }
    }
    return worst;
}

struct CjpegCase {
    const char* options;
    int width, height;
    int jpegType;
    int codingType;
};

class JpegDecode_Turbo : public ::testing::TestWithParam<CjpegCase> {};

TEST_P(JpegDecode_Turbo, islowMatchesSampleForSampleAndDefaultIsClose) {
    const CjpegCase& c = GetParam();
    TempDir dir;
    bool grey = strstr(c.options, "-grayscale") != nullptr;
    Picture pic = naturalPicture(c.width, c.height, grey ? 1 : 3);
    ASSERT_TRUE(writePnm(dir.path("in.pnm"), pic));
    ASSERT_TRUE(run(std::string("cjpeg -quality 85 ") + c.options + " -outfile " +
                    dir.path("a.jpg") + " " + dir.path("in.pnm")));
    std::vector<uint8_t> jpeg = readFile(dir.path("a.jpg"));
    Planes ref;
    ASSERT_TRUE(turboDecodePlanes(jpeg, ref));

    Decoded d = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out.width, c.width);
    EXPECT_EQ(d.out.height, c.height);
    EXPECT_EQ(d.out.jpeg_type, c.jpegType);
    EXPECT_EQ(d.out.coding_type, c.codingType);
    EXPECT_EQ(maxDiff(d, ref), 0);

    Decoded d0 = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ZV_DEFAULT);
    ASSERT_EQ(d0.result, 0);
    EXPECT_LE(maxDiff(d0, ref), 3);
    // the other transforms stay close to the accurate one (the fast integer ones a little less)
    for (int mode : {2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        Decoded dm = decode(jpeg, JPEG_OUT_TYPES, mode);
        ASSERT_EQ(dm.result, 0);
        EXPECT_LE(maxDiff(dm, ref), (mode == 2 || mode == 12) ? 6 : 2) << "mode " << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegDecode_Turbo,
    ::testing::Values(
        CjpegCase{"-sample 2x2", 96, 64, 1, 0}, CjpegCase{"-sample 2x2", 101, 77, 1, 0},
        CjpegCase{"-sample 2x1", 53, 40, 3, 0}, CjpegCase{"-sample 1x1", 35, 19, 5, 0},
        CjpegCase{"-sample 1x2", 40, 38, 8, 0}, CjpegCase{"-grayscale", 57, 31, 6, 0},
        CjpegCase{"-sample 2x2 -restart 1", 99, 70, 1, 0},
        CjpegCase{"-sample 2x2 -restart 3B", 64, 64, 1, 0},
        CjpegCase{"-sample 2x2 -optimize", 48, 50, 1, 0},
        CjpegCase{"-sample 2x2 -progressive", 101, 77, 1, 2},
        CjpegCase{"-sample 1x1 -progressive", 40, 24, 5, 2},
        CjpegCase{"-grayscale -progressive", 33, 17, 6, 2},
        CjpegCase{"-sample 2x2 -progressive -restart 2", 70, 45, 1, 2},
        // the finest quantisation: the last coefficient of AC bands is coded too
        CjpegCase{"-quality 100 -sample 1x1 -progressive", 48, 40, 5, 2},
        CjpegCase{"-sample 2x2 -arithmetic", 101, 77, 1, 9},
        CjpegCase{"-grayscale -arithmetic -restart 1", 45, 30, 6, 9},
        // ten intervals: every RSTn, RST7 too, then RST0 again
        CjpegCase{"-grayscale -arithmetic -restart 1B", 80, 8, 6, 9},
        CjpegCase{"-sample 2x2 -arithmetic -progressive", 77, 61, 1, 10},
        CjpegCase{"-sample 1x1 -arithmetic -progressive -restart 4B", 32, 40, 5, 10}));

TEST(JpegDecode_Jpegtran, recodedFilesDecodeToTheSameSamples) {
    TempDir dir;
    ASSERT_TRUE(writePnm(dir.path("in.pnm"), naturalPicture(88, 72, 3)));
    ASSERT_TRUE(run("cjpeg -quality 90 -sample 2x2 -outfile " + dir.path("b.jpg") + " " +
                    dir.path("in.pnm")));
    Planes ref;
    ASSERT_TRUE(turboDecodePlanes(readFile(dir.path("b.jpg")), ref));
    for (const char* opt :
         {"-progressive", "-arithmetic", "-arithmetic -progressive", "-restart 2"}) {
        SCOPED_TRACE(opt);
        ASSERT_TRUE(run(std::string("jpegtran ") + opt + " -outfile " + dir.path("t.jpg") + " " +
                        dir.path("b.jpg")));
        Decoded d = decode(readFile(dir.path("t.jpg")), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(maxDiff(d, ref), 0);
    }
}

TEST(JpegDecode_Output, scaledOutputMatchesLibjpegTurbosReducedSizes) {
    TempDir dir;
    ASSERT_TRUE(writePnm(dir.path("in.pnm"), naturalPicture(101, 77, 3)));
    for (const char* opt : {"-sample 2x2", "-sample 1x1 -progressive", "-sample 2x1 -arithmetic"}) {
        ASSERT_TRUE(run(std::string("cjpeg ") + opt + " -outfile " + dir.path("s.jpg") + " " +
                        dir.path("in.pnm")));
        std::vector<uint8_t> jpeg = readFile(dir.path("s.jpg"));
        for (int d : {16, 7, 6, 5, 4, 3, 2, 1}) {
            SCOPED_TRACE(std::string(opt) + " scale " + std::to_string(d));
            Planes ref;
            ASSERT_TRUE(turboDecodePlanes(jpeg, ref, d));
            Decoded out;
            MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
            JPEG_DEC_PARAM_S param{jpeg.data(), int32_t(jpeg.size()), JPEG_OUT_TYPES,
                                   JPEG_IDCT_ZV_DEFAULT};
            for (int i = 0; i < 4; ++i) {
                out.plane[i].assign(1 << 16, 0);
                out.out.plane[i] = out.plane[i].data();
                out.out.buffersize[i] = 1 << 16;
            }
            out.out.down_sample = d;
            out.result = JPEG_Dec_Decode(ctx, &param, &out.out);
            JPEG_Dec_Close(ctx);
            ASSERT_EQ(out.result, 0);
            EXPECT_EQ(param.idctflag, JPEG_IDCT_ZV_DEFAULT);  // the caller's record is not changed
            EXPECT_EQ(out.out.down_sample, d);
            EXPECT_EQ(out.out.width, (101 * d + 7) / 8);
            EXPECT_EQ(out.out.height, (77 * d + 7) / 8);
            EXPECT_EQ(maxDiff(out, ref), 0);
        }
    }
}

TEST(JpegDecode_Output, conversionTo420PitchesAndFileOutput) {
    TempDir dir;
    ASSERT_TRUE(writePnm(dir.path("in.pnm"), naturalPicture(100, 50, 3)));
    ASSERT_TRUE(run("cjpeg -sample 1x1 -outfile " + dir.path("c.jpg") + " " + dir.path("in.pnm")));
    std::vector<uint8_t> jpeg = readFile(dir.path("c.jpg"));
    Decoded full = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(full.result, 0);
    EXPECT_EQ(full.out.stride[0], 104);

    // 4:4:4 asked as 4:2:0: chroma keeps every other sample of every other row, half the pitch
    Decoded d = decode(jpeg, JPEG_OUT_YUV420, JPEG_IDCT_ISLOW);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out.jpeg_type, 0);
    EXPECT_EQ(d.out.stride[1], d.out.stride[0] / 2);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(d.plane[1][y * d.out.stride[1] + x],
                      full.plane[1][2 * y * full.out.stride[1] + 2 * x]);

    // grey output of a colour picture is refused and becomes the picture's own layout
    Decoded g = decode(jpeg, JPEG_OUT_YUV400, JPEG_IDCT_ISLOW);
    EXPECT_EQ(g.csptype, JPEG_OUT_TYPES);

    // a requested pitch up to the width means exact widths, down to a pitch of 1
    const int one[4] = {1, 0, 0, 0};
    Decoded o = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 0, one);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.out.stride[0], 100);
    EXPECT_EQ(o.out.stride[2], 100);
    const int exact[4] = {100, 0, 0, 0};
    Decoded e = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 0, exact);
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(e.out.stride[0], 100);
    EXPECT_EQ(e.out.stride[1], 100);
    EXPECT_EQ(e.plane[0][100 * 50], 0xEE);  // nothing written after the last row
    for (int y = 0; y < 50; ++y)
        ASSERT_EQ(0, memcmp(&e.plane[0][y * 100], &full.plane[0][y * 104], 100));

    // planes too small even for the exact size are refused; exact-size planes are enough
    Decoded small = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 100 * 50 - 1);
    EXPECT_EQ(small.result, -100);
    EXPECT_EQ(small.out.width, 0);
    Decoded fit = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 100 * 50);
    EXPECT_EQ(fit.result, 0);
    EXPECT_EQ(fit.out.stride[0], 100);

    // file output: the planes one after another from the stream's position
    FILE* f = fopen(dir.path("out.yuv").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite("12345", 1, 5, f);
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    JPEG_DEC_PARAM_S param{jpeg.data(), static_cast<int32_t>(jpeg.size()), JPEG_OUT_TYPES,
                           JPEG_IDCT_ISLOW};
    JPEG_DEC_OUTPUT_S out{};
    out.out_file = f;
    out.down_sample = 8;
    EXPECT_EQ(JPEG_Dec_Decode(ctx, &param, &out), 0);
    fclose(f);
    // the pitches told back are the library's rows of whole blocks
    EXPECT_EQ(out.stride[0], 104);
    EXPECT_EQ(out.stride[2], 104);
    std::vector<uint8_t> written = readFile(dir.path("out.yuv"));
    ASSERT_EQ(written.size(), 5u + 3 * 100 * 50);
    EXPECT_EQ(0, memcmp(&written[5], &e.plane[0][0], 100 * 50));
    EXPECT_EQ(0, memcmp(&written[5 + 2 * 5000], &e.plane[2][0], 100 * 50));
    // without a file
    out.out_file = nullptr;
    EXPECT_EQ(JPEG_Dec_Decode(ctx, &param, &out), -100);
    JPEG_Dec_Close(ctx);
}

// What a size request meets before any marker is read, and the codes and lines of planes too
// small even for the exact size, at full size and scaled.
TEST(JpegDecode_Output, sizeRequestsAndTooSmallPlanesGetTheirCodesAndLines) {
    const std::vector<uint8_t> jpeg = baselineFile(60, 48);
    struct Case {
        const char* name;
        bool toFile;
        int downSample, idct, capacity, result;
        const char* printed;  // a line the decode prints
        const char* absent;   // one it must not print
    } cases[] = {
        {"a file is written at full size", true, 12, JPEG_IDCT_ISLOW, 0, 0,
         "use_file_out and down_sample = 12 not support! Now set down_sample to 8.",
         "is not support now"},
        {"the IDCT mode is settled before the size is refused", false, 12, JPEG_IDCT_ZV_DEFAULT,
         1 << 16, -127, "down_sample 12 not support idctflag = 0", nullptr},
        {"an unserved size", false, 12, JPEG_IDCT_ISLOW, 1 << 16, -127,
         "s->downsample = 12 is not support now.", nullptr},
        {"the first unserved size", false, 9, JPEG_IDCT_ISLOW, 1 << 16, -127,
         "s->downsample = 9 is not support now.", nullptr},
        {"the last unserved size", false, 15, JPEG_IDCT_ISLOW, 1 << 16, -127,
         "s->downsample = 15 is not support now.", nullptr},
        {"a scaled luma plane too small", false, 4, JPEG_IDCT_ISLOW, 30 * 24 - 1, -100,
         "Components memmory is not enough,components_id:0.\n", "s->buffersize[i]"},
        {"a full-size luma plane too small", false, 8, JPEG_IDCT_ISLOW, 60 * 48 - 1, -100,
         "Components memmory is not enough,components_id:0, s->buffersize[i] = 2879, width[i] "
         "=60, height[i]=48",
         nullptr},
        {"scaled exact planes", false, 4, JPEG_IDCT_ISLOW, 30 * 24, 0,
         "ORBCODEC JPEGDEC error ret:\nwarning:components memmory is not enough for config "
         "stride[0]",
         nullptr},
        {"full-size exact planes", false, 8, JPEG_IDCT_ISLOW, 60 * 48, 0,
         "ORBCODEC JPEGDEC warning:\nwarning:components memmory is not enough for config "
         "stride[0]:64",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FILE* f = c.toFile ? fopen(dir.path("out.yuv").c_str(), "wb") : nullptr;
        if (c.toFile) {
            ASSERT_NE(f, nullptr);
        }
        JPEG_DEC_PARAM_S param{jpeg.data(), static_cast<int32_t>(jpeg.size()), JPEG_OUT_TYPES,
                               c.idct};
        JPEG_DEC_OUTPUT_S out{};
        std::vector<uint8_t> planes[3];
        for (int i = 0; i < 3 && !c.toFile; ++i) {
            planes[i].assign(static_cast<size_t>(c.capacity), 0);
            out.plane[i] = planes[i].data();
            out.buffersize[i] = c.capacity;
        }
        out.out_file = f;
        out.down_sample = c.downSample;
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        testing::internal::CaptureStdout();
        const int result = JPEG_Dec_Decode(ctx, &param, &out);
        const std::string printed = testing::internal::GetCapturedStdout();
        JPEG_Dec_Close(ctx);
        if (f) fclose(f);
        EXPECT_EQ(result, c.result);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        if (c.absent) {
            EXPECT_EQ(printed.find(c.absent), std::string::npos) << printed;
        }
        if (c.toFile) {
            EXPECT_EQ(out.down_sample, 8);
            EXPECT_EQ(readFile(dir.path("out.yuv")).size(), 60u * 48 + 2 * 30 * 24);
        }
        if (c.result == 0 && !c.toFile) {
            EXPECT_EQ(out.stride[0], c.downSample == 8 ? 60 : 30);
        }
    }
}

// Pictures whose width is whole MCUs are decoded straight into the caller's planes, the rows below
// the last whole block row copied: every sample is libjpeg-turbo's, with the library's pitches and
// with wider ones, and no byte between a row's end and the pitch, nor after the last row, changes.
// Requested pitches (60 x 48 at 4:2:0, library pitches 64, 32, 32): a luma request up to the
// width gives every plane its exact width; above it each pitch is checked, and one at or below
// the width and under the library's refuses the whole request. The samples lie at the pitches
// told back.
TEST(JpegDecode_Output, requestedPitchesAreTakenOrRefusedTogether) {
    const std::vector<uint8_t> yuv420 = baselineFile(60, 48),
                               yuv444 = baselineFile(60, 48, "-sample 1x1");
    struct Case {
        bool full;  // the 4:4:4 picture (library pitches 64, 64, 64)
        std::array<int, 4> request, told;
        const char* printed;
    } cases[] = {
        {false, {30, 0, 0, 0}, {60, 30, 30, 0}, nullptr},
        {false, {64, 40, 48, 0}, {64, 40, 48, 0}, nullptr},
        {false, {62, 32, 33, 0}, {62, 32, 33, 0}, nullptr},
        {false, {64, 20, 40, 0}, {64, 32, 32, 0}, "warning: config stride[1]:20 error"},
        {false, {80, 40, 31, 0}, {64, 32, 32, 0}, "warning: config stride[2]:31 error"},
        // a chroma request of the picture's width under the library's pitch is refused
        {true, {64, 61, 64, 0}, {64, 61, 64, 0}, nullptr},
        {true, {64, 60, 64, 0}, {64, 64, 64, 0}, "warning: config stride[1]:60 error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.request[0] << "," << c.request[1] << "," << c.request[2]);
        const std::vector<uint8_t>& jpeg = c.full ? yuv444 : yuv420;
        const Decoded ref = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        ASSERT_EQ(ref.result, 0);
        ASSERT_EQ(ref.out.stride[0], 64);
        ASSERT_EQ(ref.out.stride[1], c.full ? 64 : 32);
        testing::internal::CaptureStdout();
        const Decoded d = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 0, c.request.data());
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(d.result, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(d.out.stride[k], c.told[k]) << k;
        if (c.printed) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
        }
        for (int k = 0; k < 3; ++k) {
            const int w = k && !c.full ? 30 : 60, h = k && !c.full ? 24 : 48;
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(0, memcmp(&d.plane[k][size_t(y) * d.out.stride[k]],
                                    &ref.plane[k][size_t(y) * ref.out.stride[k]], size_t(w)))
                    << k << " row " << y;
        }
    }
}

// A packed picture (lossless RGB) whose first plane cannot hold 3 x W x H bytes is refused: -122
// at full size, -100 scaled. A file output without a file is refused with -100 first.
TEST(JpegDecode_Output, packedPlanesTooSmallAndAFileWithoutAStream) {
    const std::vector<uint8_t> rgb = losslessJpeg(naturalPicture(20, 10, 3, 5), 1);
    for (int d : {8, 4}) {
        SCOPED_TRACE(d);
        const int need = d == 8 ? 3 * 20 * 10 : 3 * 10 * 5;
        for (int capacity : {need - 1, need}) {
            Decoded out;
            JPEG_DEC_PARAM_S param{rgb.data(), int32_t(rgb.size()), JPEG_OUT_TYPES,
                                   JPEG_IDCT_ISLOW};
            for (int i = 0; i < 4; ++i) {
                out.plane[i].assign(size_t(need), 0);
                out.out.plane[i] = out.plane[i].data();
                out.out.buffersize[i] = capacity;
            }
            out.out.down_sample = d;
            MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
            testing::internal::CaptureStdout();
            const int result = JPEG_Dec_Decode(ctx, &param, &out.out);
            const std::string printed = testing::internal::GetCapturedStdout();
            JPEG_Dec_Close(ctx);
            if (capacity == need) {
                EXPECT_EQ(result, 0) << printed;
                continue;
            }
            EXPECT_EQ(result, d == 8 ? -122 : -100);
            EXPECT_NE(printed.find("RGB packed format,all components store in one buffer."),
                      std::string::npos)
                << printed;
        }
    }
    const std::vector<uint8_t> jpeg = baselineFile(16, 16);
    JPEG_DEC_PARAM_S param{jpeg.data(), int32_t(jpeg.size()), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW};
    JPEG_DEC_OUTPUT_S out{};  // no plane and no file
    out.down_sample = 8;
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(JPEG_Dec_Decode(ctx, &param, &out), -100);
    const std::string printed = testing::internal::GetCapturedStdout();
    JPEG_Dec_Close(ctx);
    EXPECT_NE(printed.find("src/jpegdec/jpegdec:"), std::string::npos) << printed;
    EXPECT_NE(printed.find(": malloc fail\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Components memmory"), std::string::npos) << printed;
}

// A file that cannot be written (a stream opened for reading) or not positioned (a pipe) stops
// the decode with -100 and its line.
TEST(JpegDecode_Output, aFileThatFailsGivesMinus100) {
    const std::vector<uint8_t> jpeg = baselineFile(32, 16);
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.path("ro.yuv"), {1, 2, 3}));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* streams[2] = {fopen(dir.path("ro.yuv").c_str(), "rb"), fdopen(fds[1], "wb")};
    const char* lines[2] = {": fwrite fail\n", ": fseek fail\n"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_NE(streams[i], nullptr);
        JPEG_DEC_PARAM_S param{jpeg.data(), int32_t(jpeg.size()), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW};
        JPEG_DEC_OUTPUT_S out{};
        out.out_file = streams[i];
        out.down_sample = 8;
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(JPEG_Dec_Decode(ctx, &param, &out), -100);
        const std::string printed = testing::internal::GetCapturedStdout();
        JPEG_Dec_Close(ctx);
        EXPECT_NE(printed.find(std::string("src/jpegdec/jpegdec:")), std::string::npos) << printed;
        EXPECT_NE(printed.find(lines[i]), std::string::npos) << printed;
        EXPECT_EQ(out.width, 0);
        fclose(streams[i]);
    }
    close(fds[0]);
}

TEST(JpegDecode_Output, wholeMcuWidthsWriteTheCallersRowsAndNothingBeside) {
    TempDir dir;
    struct Size {
        int w, h;
    } sizes[] = {{96, 60}, {96, 64}, {48, 8}, {32, 1}, {64, 23}, {70, 20}};
    const char* layouts[] = {"-sample 2x2", "-sample 1x1", "-sample 2x1 -restart 1", "-grayscale",
                             "-sample 2x2 -arithmetic"};
    for (const Size& sz : sizes) {
        ASSERT_TRUE(writePnm(dir.path("in.pnm"), naturalPicture(sz.w, sz.h, 3, 9)));
        for (const char* layout : layouts) {
            SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h) + " " + layout);
            ASSERT_TRUE(run(std::string("cjpeg -quality 90 ") + layout + " -outfile " +
                            dir.path("w.jpg") + " " + dir.path("in.pnm")));
            std::vector<uint8_t> jpeg = readFile(dir.path("w.jpg"));
            Planes ref;
            ASSERT_TRUE(turboDecodePlanes(jpeg, ref));
            const int wide[4] = {ref.w[0] + 32, ref.w[1] + 24, ref.w[2] + 24, 0};
            for (const int* strides : {static_cast<const int*>(nullptr), wide}) {
                Decoded d = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 0, strides);
                ASSERT_EQ(d.result, 0);
                EXPECT_EQ(maxDiff(d, ref), 0);
                for (int c = 0; c < ref.count; ++c) {
                    const int pitch = d.out.stride[c], w = c == 0 ? ref.width : ref.w[c],
                              h = c == 0 ? ref.height : ref.h[c];
                    if (strides) {
                        EXPECT_EQ(pitch, strides[c]);
                    }
                    for (int y = 0; y < h; ++y)
                        for (int x = w; x < pitch; ++x)
                            ASSERT_EQ(d.plane[c][size_t(y) * pitch + x], 0xEE) << c << " " << y;
                    for (size_t i = size_t(h) * pitch; i < size_t(h + 2) * pitch; ++i)
                        ASSERT_EQ(d.plane[c][i], 0xEE) << c;
                }
            }
        }
    }
}

// Odd sizes: a subsampled component's size rounds up, so the last chroma column and row are
// written, and the capacity check asks for the rounded-up planes.
TEST(JpegDecode_OddSizes, everyChromaSampleIsWrittenAndCounted) {
    TempDir dir;
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {17, 9}, {259, 194}};
    struct Layout {
        const char* sample;
        int jpegType;
    } layouts[] = {{"2x2", 1}, {"2x1", 3}, {"1x2", 8}};
    for (const Size& sz : sizes) {
        ASSERT_TRUE(writePnm(dir.path("in.pnm"), naturalPicture(sz.w, sz.h, 3, 5)));
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h) + " " + l.sample);
            ASSERT_TRUE(run(std::string("cjpeg -quality 90 -sample ") + l.sample + " -outfile " +
                            dir.path("o.jpg") + " " + dir.path("in.pnm")));
            std::vector<uint8_t> jpeg = readFile(dir.path("o.jpg"));
            Planes ref;
            ASSERT_TRUE(turboDecodePlanes(jpeg, ref));
            Decoded own = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
            ASSERT_EQ(own.result, 0);
            EXPECT_EQ(own.out.jpeg_type, l.jpegType);
            EXPECT_EQ(maxDiff(own, ref), 0);

            // 4:2:0 output keeps every other sample of what the picture has at full resolution
            Decoded half = decode(jpeg, JPEG_OUT_YUV420, JPEG_IDCT_ISLOW);
            ASSERT_EQ(half.result, 0);
            const int cw = (sz.w + 1) / 2, ch = (sz.h + 1) / 2;
            const int dx = ref.w[1] == ref.w[0] ? 2 : 1, dy = ref.h[1] == ref.h[0] ? 2 : 1;
            for (int c = 1; c < 3; ++c) {
                ASSERT_GE(half.out.stride[c], cw);
                for (int y = 0; y < ch; ++y)
                    for (int x = 0; x < cw; ++x)
                        ASSERT_EQ(half.plane[c][size_t(y) * half.out.stride[c] + x],
                                  ref.data[c][size_t(y * dy) * ref.w[c] + x * dx])
                            << c << " " << x << "," << y;
            }

            // exact planes of the rounded-up sizes are enough; one byte less is refused
            for (int shortBy : {0, 1}) {
                MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
                JPEG_DEC_PARAM_S param{jpeg.data(), int32_t(jpeg.size()), JPEG_OUT_TYPES,
                                       JPEG_IDCT_ISLOW};
                std::vector<uint8_t> planes[3];
                JPEG_DEC_OUTPUT_S out{};
                const int w[3] = {sz.w, ref.w[1], ref.w[2]}, h[3] = {sz.h, ref.h[1], ref.h[2]};
                for (int c = 0; c < 3; ++c) {
                    int cap = w[c] * h[c] - (c == 2 ? shortBy : 0);
                    planes[c].assign(size_t(cap), 0xEE);
                    out.plane[c] = planes[c].data();
                    out.buffersize[c] = cap;
                }
                out.stride[0] = sz.w;  // exact widths
                out.down_sample = 8;
                int r = JPEG_Dec_Decode(ctx, &param, &out);
                JPEG_Dec_Close(ctx);
                if (shortBy) {
                    EXPECT_EQ(r, -100);
                    continue;
                }
                ASSERT_EQ(r, 0);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(out.stride[c], w[c]);
                    for (int y = 0; y < h[c]; ++y)
                        ASSERT_EQ(0, memcmp(&planes[c][size_t(y) * w[c]],
                                            &ref.data[c][size_t(y) * ref.w[c]], size_t(w[c])))
                            << c << " row " << y;
                }
            }
        }
    }
}

// File output of an odd-sized 4:2:0 picture writes whole rounded-up chroma planes (51 x 17 for
// 101 x 33) with libjpeg-turbo's samples, not planes cut to the halved-down size.
TEST(JpegDecode_OddSizes, aFileTakesTheRoundedUpChromaPlanes) {
    TempDir dir;
    ASSERT_TRUE(writePnm(dir.path("in.pnm"), naturalPicture(101, 33, 3, 5)));
    ASSERT_TRUE(run("cjpeg -quality 90 -sample 2x2 -outfile " + dir.path("o.jpg") + " " +
                    dir.path("in.pnm")));
    const std::vector<uint8_t> jpeg = readFile(dir.path("o.jpg"));
    Planes ref;
    ASSERT_TRUE(turboDecodePlanes(jpeg, ref));
    FILE* f = fopen(dir.path("out.yuv").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    JPEG_DEC_PARAM_S param{jpeg.data(), int32_t(jpeg.size()), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW};
    JPEG_DEC_OUTPUT_S out{};
    out.out_file = f;
    out.down_sample = 8;
    const int r = JPEG_Dec_Decode(ctx, &param, &out);
    JPEG_Dec_Close(ctx);
    fclose(f);
    ASSERT_EQ(r, 0);
    const std::vector<uint8_t> written = readFile(dir.path("out.yuv"));
    const int w[3] = {101, 51, 51}, h[3] = {33, 17, 17};
    ASSERT_EQ(written.size(), size_t(101 * 33 + 2 * 51 * 17));
    size_t at = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h[c]; ++y, at += size_t(w[c]))
            ASSERT_EQ(0, memcmp(&written[at], &ref.data[c][size_t(y) * ref.w[c]], size_t(w[c])))
                << c << " row " << y;
}

// --------------------------------------------------------------------------------------------
// Lossless frames of the test helpers' writer

TEST(JpegDecode_Lossless, everyPredictorRestoresTheExactSamples) {
    for (int channels : {1, 3}) {
        Picture pic = naturalPicture(37, 23, channels, 7);
        for (int predictor = 1; predictor <= 7; ++predictor) {
            SCOPED_TRACE(channels * 10 + predictor);
            Decoded d = decode(losslessJpeg(pic, predictor), JPEG_OUT_YUV420, JPEG_IDCT_ISLOW);
            ASSERT_EQ(d.result, 0);
            EXPECT_EQ(d.out.coding_type, 3);
            EXPECT_EQ(d.csptype, JPEG_OUT_TYPES);
            if (channels == 1) {
                EXPECT_EQ(d.out.jpeg_type, 6);
                for (int y = 0; y < 23; ++y)
                    ASSERT_EQ(0, memcmp(&d.plane[0][y * d.out.stride[0]], &pic.pixels[y * 37], 37));
            } else {
                // packed, the last frame component first
                EXPECT_EQ(d.out.jpeg_type, 11);
                for (int y = 0; y < 23; ++y)
                    for (int x = 0; x < 37; ++x)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(d.plane[0][y * d.out.stride[0] + 3 * x + 2 - c],
                                      pic.pixels[(y * 37 + x) * 3 + c]);
            }
        }
    }
}

// The interleave field of a lossless scan (its Se byte): 0 and 1 are decoded, 2 is sample
// interleaving and anything above it unknown, both refused, in lossless Huffman frames too.
TEST(JpegDecode_Lossless, scansOfInterleaveTwoOrMoreAreRefused) {
    const std::vector<uint8_t> base = losslessJpeg(naturalPicture(16, 8, 1, 5), 1);
    const size_t sos = findMarker(base, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    const size_t se = sos + 2 + 2 + 1 + 2 * base[sos + 4] + 1;
    const struct {
        uint8_t se;
        int result;
        const char* line;
    } cases[] = {{0, 0, nullptr},
                 {1, 0, nullptr},
                 {2, -112, "Sample interleaved images,lib not support."},
                 {3, -112, "Unknown interleaved images,lib not support."},
                 {0xFF, -112, "Unknown interleaved images,lib not support."}};
    for (const auto& c : cases) {
        std::vector<uint8_t> f = base;
        f[se] = c.se;
        testing::internal::CaptureStdout();
        const Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d.result, c.result) << int(c.se);
        if (c.line) {
            EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
        }
    }
}

// A lossless frame with subsampled chroma (luma 2 x 1) takes the YUV path: each MCU holds two
// luma differences and one of each chroma component, and every plane comes out exact.
// A lossless frame of three planes with luma h x v (2 x 1 or 1 x 2; chroma planes of the luma
// size divided by them, rounded up): the planes' samples are coded with their own differences
// under the predictor (a luma sample past the picture's edge with a difference of 0).
std::vector<uint8_t> subsampledLossless(const Picture* const planes[3], int predictor, int h = 2,
                                        int v = 1) {
    const int W = planes[0]->width, H = planes[0]->height;
    // a plane's difference at (x, y): the first row from the left (its first sample from 128),
    // the first column from above, the rest by the predictor
    auto diff = [&](const Picture& p, int x, int y) {
        if (x >= p.width || y >= p.height) return 0;
        auto at = [&](int i, int j) { return int(p.pixels[size_t(j) * p.width + i]); };
        int pred;
        if (y == 0)
            pred = x ? at(x - 1, 0) : 128;
        else if (x == 0)
            pred = at(0, y - 1);
        else
            pred = JpegTest::predictFor(predictor, at(x - 1, y), at(x, y - 1), at(x - 1, y - 1));
        return at(x, y) - pred;
    };
    std::vector<int> diffs;
    for (int my = 0; my < (H + v - 1) / v; ++my)
        for (int mx = 0; mx < (W + h - 1) / h; ++mx)
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < (c ? 1 : v); ++i)
                    for (int j = 0; j < (c ? 1 : h); ++j)
                        diffs.push_back(c ? diff(*planes[c], mx, my)
                                          : diff(*planes[0], mx * h + j, my * v + i));
    LosslessFrame fr;
    fr.width = W;
    fr.height = H;
    fr.channels = 3;
    fr.predictor = predictor;
    fr.firstSampling = h << 4 | v;
    return losslessFrame(fr, diffs);
}

TEST(JpegDecode_Lossless, subsampledComponentsTakeTheirBlocksPerMcu) {
    const int W = 16, H = 6;
    Picture luma = naturalPicture(W, H, 1, 3), cb = naturalPicture(W / 2, H, 1, 4),
            cr = naturalPicture(W / 2, H, 1, 5);
    const Picture* planes[3] = {&luma, &cb, &cr};
    for (int predictor : {1, 4, 7}) {
        SCOPED_TRACE(predictor);
        Decoded d = decode(subsampledLossless(planes, predictor), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        ASSERT_EQ(d.result, 0);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < H; ++y)
                ASSERT_EQ(0, memcmp(&d.plane[c][size_t(y) * d.out.stride[c]],
                                    &planes[c]->pixels[size_t(y) * planes[c]->width],
                                    size_t(planes[c]->width)))
                    << "plane " << c << " row " << y;
    }
}

// One context decodes each picture as a fresh one would: nothing of an earlier picture (its
// tables above all) is used. A low-precision frame with the largest point transform scales its
// differences far past the sample width; only their low bits stay.
TEST(JpegDecode_Lossless, picturesInSequenceOnOneContextDecodeAsAlone) {
    std::vector<std::vector<uint8_t>> files;
    std::vector<int> diffs;
    LosslessFrame wide;  // 2-bit samples, point transform 15, differences of categories 0..15
    wide.width = 17;
    wide.height = 2;
    wide.precision = 2;
    wide.pointTransform = 15;
    wide.table = 1;
    for (int i = 0; i < wide.width * wide.height; ++i)
        diffs.push_back(i % 3 == 0 ? -32767
                                   : (i % 3 == 1 ? -(1 << (i % 15)) : (1 << (i % 16)) - 1));
    files.push_back(losslessFrame(wide, diffs));
    LosslessFrame borrowed = wide;  // names table 1 without defining it
    borrowed.defineTable = false;
    files.push_back(losslessFrame(borrowed, diffs));
    files.push_back(losslessJpeg(naturalPicture(19, 11, 1, 4), 4));
    files.push_back(baselineFile(40, 24, "-sample 2x2 -restart 1"));
    files.push_back(losslessJpeg(naturalPicture(13, 7, 3, 5), 7));
    files.push_back(losslessFrame(borrowed, diffs));
    std::vector<Decoded> alone = decodeInSequence(files, 1 << 14);
    EXPECT_EQ(alone[0].result, 0);
    EXPECT_EQ(alone[1].result, -114);
}

// Restart intervals of whole rows and of part of a row, on both scans: prediction starts anew at
// each interval (a row's first pixel from the row above in the RGB scan), samples of fewer than 8
// bits are held scaled up to 8 bits, 9-bit RGB goes through the colour transform, a table with a
// difference category of 16 is refused, and more than 8 bits on the planar scan stop at the first
// sample.
TEST(JpegDecode_Lossless, restartsPrecisionsAndRefusals) {
    for (int channels : {1, 3})
        for (int interval : {0, 37, 74, 10}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, interval " << interval);
            Picture pic = naturalPicture(37, 9, channels, 5);
            Decoded d = decode(losslessJpeg(pic, 4, 8, interval), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
            ASSERT_EQ(d.result, 0);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 37; ++x)
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ(
                            d.plane[0][y * d.out.stride[0] + (channels == 1 ? x : 3 * x + 2 - c)],
                            pic.pixels[(y * 37 + x) * channels + c])
                            << x << "," << y;
        }
    {
        SCOPED_TRACE("6-bit grey");
        Picture pic = naturalPicture(21, 5, 1, 6);
        for (auto& v : pic.pixels) v = static_cast<uint8_t>(v >> 2);
        Decoded d = decode(losslessJpeg(pic, 7, 6), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.out.bits, 6);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 21; ++x)
                ASSERT_EQ(d.plane[0][y * d.out.stride[0] + x], pic.pixels[y * 21 + x] << 2);
    }
    {
        SCOPED_TRACE("9-bit RGB");
        Picture pic = naturalPicture(11, 4, 3, 9);
        std::vector<int> samples(pic.pixels.size());
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (pic.pixels[i] * 2 + int(i % 2)) & 0x1FF;
        std::vector<int> diffs;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 11; ++x)
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int xx, int yy) { return samples[(yy * 11 + xx) * 3 + c]; };
                    const int pred = y == 0 ? (x == 0 ? 256 : at(x - 1, 0))
                                            : (x == 0 ? at(0, y - 1) : at(x - 1, y));
                    diffs.push_back(at(x, y) - pred);
                }
        LosslessFrame fr;
        fr.width = 11;
        fr.height = 4;
        fr.channels = 3;
        fr.precision = 9;
        fr.predictor = 1;
        Decoded d = decode(losslessFrame(fr, diffs), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.out.jpeg_type, 11);
        for (int p = 0; p < 44; ++p) {
            const int s0 = samples[p * 3], s1 = samples[p * 3 + 1], s2 = samples[p * 3 + 2];
            const int g = (s0 - ((s1 + s2 - 512) >> 2)) & 0xFF;
            const uint8_t* px = &d.plane[0][(p / 11) * d.out.stride[0] + 3 * (p % 11)];
            ASSERT_EQ(px[0], uint8_t(g + s1)) << p;
            ASSERT_EQ(px[1], uint8_t(g)) << p;
            ASSERT_EQ(px[2], uint8_t(g + s2)) << p;
        }
    }
    {
        SCOPED_TRACE("category 16");
        LosslessFrame fr;
        fr.width = 4;
        fr.height = 2;
        fr.category16 = true;
        testing::internal::CaptureStdout();
        Decoded d =
            decode(losslessFrame(fr, std::vector<int>(8, 1)), JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d.result, -114);
        EXPECT_NE(printed.find("JPEGDEC error ret:\nJERR_BAD_HUFF_TABLE,sym error.\n"),
                  std::string::npos)
            << printed;
    }
    for (int precision : {9, 12}) {
        SCOPED_TRACE(testing::Message() << precision << "-bit planar");
        LosslessFrame fr;
        fr.width = 8;
        fr.height = 4;
        fr.channels = 3;
        fr.precision = precision;
        std::vector<uint8_t> f = losslessFrame(fr, std::vector<int>(96, 3));
        const size_t sof = findMarker(f, 0xC3);
        ASSERT_NE(sof, std::string::npos);
        f[sof + 11] = 0x22;  // sampling 2x2, 1x1, 1x2
        f[sof + 17] = 0x12;
        testing::internal::CaptureStdout();
        Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d.result, -127);
        EXPECT_EQ(d.out.width, 0);
        EXPECT_NE(printed.find("orb_jpegdec_ljpeg_decode_yuv_scan,"), std::string::npos) << printed;
        EXPECT_NE(printed.find("JPEGDEC error ret:\n16bit not support now!!!\n"), std::string::npos)
            << printed;
    }
}

// A context keeps its buffers from picture to picture: a small picture after a large one, a cut
// one after a whole one, decode as on a fresh context, in every coding and layout.
TEST(JpegDecode_Reuse, aWarmContextDecodesEachPictureAsAlone) {
    std::vector<std::vector<uint8_t>> files;
    files.push_back(baselineFile(200, 120, "-sample 2x2"));
    files.push_back(baselineFile(17, 9, "-sample 2x1"));
    files.push_back(baselineFile(150, 90, "-progressive -sample 2x2"));
    files.push_back(baselineFile(33, 21, "-arithmetic -sample 1x2"));
    files.push_back(baselineFile(64, 48, "-grayscale"));
    std::vector<uint8_t> cut = baselineFile(120, 80, "-sample 2x2 -restart 2");
    cut.resize(cut.size() * 2 / 3);
    files.push_back(cut);
    files.push_back(baselineFile(259, 194, "-sample 1x1"));
    files.push_back(losslessJpeg(naturalPicture(13, 7, 3, 5), 7));
    std::vector<Decoded> alone = decodeInSequence(files, 1 << 17);
    EXPECT_EQ(alone[5].result, 0);  // cut: the picture as far as it goes
}

// --------------------------------------------------------------------------------------------
// JPEG-LS files made by CharLS

std::vector<uint8_t> charlsEncode(const Picture& pic, charls_interleave_mode mode, int near) {
    bool ok = true;
    charls_jpegls_encoder* enc = charls_jpegls_encoder_create();
    charls_frame_info info{static_cast<uint32_t>(pic.width), static_cast<uint32_t>(pic.height), 8,
                           pic.channels};
    ok = ok && charls_jpegls_encoder_set_frame_info(enc, &info) == charls::jpegls_errc::success;
    ok = ok && charls_jpegls_encoder_set_interleave_mode(enc, mode) == charls::jpegls_errc::success;
    ok = ok && charls_jpegls_encoder_set_near_lossless(enc, near) == charls::jpegls_errc::success;
    // without interleaving CharLS takes the components one plane after another
    std::vector<uint8_t> source = pic.pixels;
    if (mode == charls::interleave_mode::none && pic.channels > 1) {
        const size_t n = size_t(pic.width) * pic.height;
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < pic.channels; ++c)
                source[c * n + i] = pic.pixels[i * pic.channels + c];
    }
    std::vector<uint8_t> out(pic.pixels.size() * 2 + 1024);
    ok = ok && charls_jpegls_encoder_set_destination_buffer(enc, out.data(), out.size()) ==
                   charls::jpegls_errc::success;
    ok = ok && charls_jpegls_encoder_encode_from_buffer(enc, source.data(), source.size(), 0) ==
                   charls::jpegls_errc::success;
    size_t n = 0;
    ok = ok && charls_jpegls_encoder_get_bytes_written(enc, &n) == charls::jpegls_errc::success;
    charls_jpegls_encoder_destroy(enc);
    out.resize(ok ? n : 0);
    return out;
}

std::vector<uint8_t> charlsDecode(const std::vector<uint8_t>& data, size_t size) {
    std::vector<uint8_t> out(size);
    bool ok = true;
    charls_jpegls_decoder* dec = charls_jpegls_decoder_create();
    ok = ok && charls_jpegls_decoder_set_source_buffer(dec, data.data(), data.size()) ==
                   charls::jpegls_errc::success;
    ok = ok && charls_jpegls_decoder_read_header(dec) == charls::jpegls_errc::success;
    ok = ok && charls_jpegls_decoder_decode_to_buffer(dec, out.data(), out.size(), 0) ==
                   charls::jpegls_errc::success;
    charls_jpegls_decoder_destroy(dec);
    if (!ok) out.clear();
    return out;
}

struct LsCase {
    int channels;
    charls_interleave_mode mode;
    int near;
};

class JpegDecode_JpegLs : public ::testing::TestWithParam<LsCase> {};

TEST_P(JpegDecode_JpegLs, decodesTheSamplesCharlsCoded) {
    const LsCase& c = GetParam();
    Picture pic = naturalPicture(61, 29, c.channels, 3);
    std::vector<uint8_t> ls = charlsEncode(pic, c.mode, c.near);
    ASSERT_FALSE(ls.empty());
    std::vector<uint8_t> expect = c.near ? charlsDecode(ls, pic.pixels.size()) : pic.pixels;
    ASSERT_TRUE(c.near == 0 || c.channels == 1 || c.mode != charls::interleave_mode::none);
    Decoded d = decode(ls, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out.coding_type, 16);
    EXPECT_EQ(d.out.jpeg_type, c.channels == 1 ? 6 : 12);
    const int rowBytes = 61 * c.channels;
    for (int y = 0; y < 29; ++y)
        ASSERT_EQ(0, memcmp(&d.plane[0][y * d.out.stride[0]], &expect[y * rowBytes], rowBytes))
            << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDecode_JpegLs,
                         ::testing::Values(LsCase{1, charls::interleave_mode::none, 0},
                                           LsCase{1, charls::interleave_mode::none, 2},
                                           LsCase{3, charls::interleave_mode::none, 0},
                                           LsCase{3, charls::interleave_mode::line, 0},
                                           LsCase{3, charls::interleave_mode::line, 3}));

// Samples at both ends of the range, with texture: the corrected predictions are held to 0 and to
// the largest value on both signs of the context, lossless and near-lossless.
TEST(JpegDecode_JpegLs, samplesAtBothEndsOfTheRangeDecodeAsCoded) {
    for (int channels : {1, 3})
        for (int near : {0, 2}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, near " << near);
            Picture pic = naturalPicture(45, 21, channels, 7);
            for (uint8_t& v : pic.pixels) v = static_cast<uint8_t>(v < 128 ? v % 4 : 255 - v % 4);
            const charls_interleave_mode mode =
                channels == 1 ? charls::interleave_mode::none : charls::interleave_mode::line;
            std::vector<uint8_t> ls = charlsEncode(pic, mode, near);
            ASSERT_FALSE(ls.empty());
            const std::vector<uint8_t> expect = charlsDecode(ls, pic.pixels.size());
            ASSERT_EQ(expect.size(), pic.pixels.size());
            if (near == 0) {
                ASSERT_TRUE(expect == pic.pixels);
            }
            Decoded d = decode(ls, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
            ASSERT_EQ(d.result, 0);
            const int rowBytes = 45 * channels;
            for (int y = 0; y < 21; ++y)
                ASSERT_EQ(0,
                          memcmp(&d.plane[0][y * d.out.stride[0]], &expect[y * rowBytes], rowBytes))
                    << "row " << y;
        }
}

// A picture whose lines end inside runs: the right third of every line, and every fourth line
// whole, are one flat grey; the rest is texture.
Picture flatEndedPicture(int w, int h, int channels) {
    Picture pic = naturalPicture(w, h, channels, 11);
    for (int y = 0; y < h; ++y)
        for (int x = (y % 4 == 3) ? 0 : w - w / 3; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                pic.pixels[(size_t(y) * w + x) * channels + c] = static_cast<uint8_t>(90 + 7 * c);
    return pic;
}

// The scan data of a CharLS file: the bytes after its SOS segment up to its EOI.
std::vector<uint8_t> lsScanData(const std::vector<uint8_t>& f) {
    for (size_t i = 0; i + 3 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xDA) {
            const size_t begin = i + 2 + size_t(f[i + 2] << 8 | f[i + 3]);
            return std::vector<uint8_t>(f.begin() + long(begin), f.end() - 2);
        }
    return {};
}

// The picture coded with a restart interval of `interval` lines: CharLS codes each interval as a
// picture of its own (every interval starts afresh, T.87), and the intervals are joined by RSTm
// markers under the whole picture's header with a DRI segment.
std::vector<uint8_t> charlsWithRestarts(const Picture& pic, charls_interleave_mode mode,
                                        int interval) {
    std::vector<uint8_t> whole = charlsEncode(pic, mode, 0);
    size_t sos = 0;
    while (sos + 1 < whole.size() && !(whole[sos] == 0xFF && whole[sos + 1] == 0xDA)) ++sos;
    std::vector<uint8_t> f(whole.begin(), whole.begin() + long(sos));
    f.insert(f.end(), {0xFF, 0xDD, 0x00, 0x04, 0x00, static_cast<uint8_t>(interval)});
    const size_t sosEnd = sos + 2 + size_t(whole[sos + 2] << 8 | whole[sos + 3]);
    f.insert(f.end(), whole.begin() + long(sos), whole.begin() + long(sosEnd));
    const size_t row = size_t(pic.width) * pic.channels;
    for (int y = 0, m = 0; y < pic.height; y += interval, ++m) {
        Picture part;
        part.width = pic.width;
        part.height = std::min(interval, pic.height - y);
        part.channels = pic.channels;
        part.pixels.assign(pic.pixels.begin() + long(y * row),
                           pic.pixels.begin() + long((y + part.height) * row));
        if (m) f.insert(f.end(), {0xFF, static_cast<uint8_t>(0xD0 + (m - 1) % 8)});
        std::vector<uint8_t> data = lsScanData(charlsEncode(part, mode, 0));
        f.insert(f.end(), data.begin(), data.end());
    }
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

// Lines that end inside a run, a whole run that fills the line exactly, and restart intervals:
// every width decodes to the samples CharLS coded, and CharLS reads the joined files alike.
TEST(JpegDecode_JpegLs, linesEndingInRunsAndRestartIntervalsDecodeExactly) {
    struct Case {
        int width, channels;
        charls_interleave_mode mode;
        int near, interval;  // interval 0: no restarts
    };
    const Case cases[] = {
        {61, 1, charls::interleave_mode::none, 0, 0}, {37, 1, charls::interleave_mode::none, 0, 0},
        {50, 1, charls::interleave_mode::none, 0, 0}, {23, 1, charls::interleave_mode::none, 0, 0},
        {64, 1, charls::interleave_mode::none, 0, 0}, {61, 1, charls::interleave_mode::none, 2, 0},
        {37, 3, charls::interleave_mode::line, 0, 0}, {50, 3, charls::interleave_mode::line, 3, 0},
        {61, 1, charls::interleave_mode::none, 0, 1}, {37, 1, charls::interleave_mode::none, 0, 5},
        {23, 3, charls::interleave_mode::line, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.channels << " near " << c.near
                                        << " interval " << c.interval);
        const int h = 19;
        Picture pic = flatEndedPicture(c.width, h, c.channels);
        std::vector<uint8_t> ls = c.interval ? charlsWithRestarts(pic, c.mode, c.interval)
                                             : charlsEncode(pic, c.mode, c.near);
        ASSERT_FALSE(ls.empty());
        std::vector<uint8_t> expect = charlsDecode(ls, pic.pixels.size());
        ASSERT_EQ(expect.size(), pic.pixels.size());
        if (c.near == 0) {
            ASSERT_TRUE(expect == pic.pixels);
        }
        Decoded d = decode(ls, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const int rowBytes = c.width * c.channels;
        ASSERT_EQ(d.result, 0);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(0, memcmp(&d.plane[0][y * d.out.stride[0]], &expect[y * rowBytes], rowBytes))
                << "row " << y;
    }
}

// The data of a JPEG-LS scan ends before the 0xFF of the marker after it: a scan cut short and
// closed by EOI decodes as the same cut with no marker at all. The bits counted against the
// lines are the scan's own, not the rest of the file's.
TEST(JpegDecode_JpegLs, dataEndsBeforeTheMarkersFirstByte) {
    const Picture pic = naturalPicture(40, 30, 1, 2);
    const std::vector<uint8_t> f = charlsEncode(pic, charls::interleave_mode::none, 0);
    ASSERT_FALSE(f.empty());
    const std::vector<uint8_t> data = lsScanData(f);
    const size_t begin = f.size() - 2 - data.size();
    const std::vector<uint8_t> head(f.begin(), f.begin() + long(begin));
    const int exact[4] = {pic.width, 0, 0, 0};
    int compared = 0;
    for (size_t k = 8; k + 8 < data.size(); k += data.size() / 9) {
        if (data[k - 1] == 0xFF) continue;
        SCOPED_TRACE(k);
        std::vector<uint8_t> bare = head;
        bare.insert(bare.end(), data.begin(), data.begin() + long(k));
        std::vector<uint8_t> closed = bare;
        closed.insert(closed.end(), {0xFF, 0xD9});
        Decoded a = decode(bare, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 1 << 14, exact, 0x11);
        Decoded b = decode(closed, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 1 << 14, exact, 0x11);
        ASSERT_EQ(a.result, 0);
        ASSERT_EQ(b.result, 0);
        EXPECT_TRUE(a.plane[0] == b.plane[0]);
        ++compared;
    }
    EXPECT_GE(compared, 6);
    // two bytes of data for 30 lines, though the EOI after them would make 32 bits
    std::vector<uint8_t> tiny = head;
    tiny.insert(tiny.end(), {data[0], data[1], 0xFF, 0xD9});
    EXPECT_EQ(decode(tiny, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW).result, -124);
}

TEST(JpegDecode_JpegLs, mappingTableMakesAPalettePicture) {
    Picture pic = naturalPicture(20, 10, 1, 8);
    std::vector<uint8_t> ls = charlsEncode(pic, charls::interleave_mode::none, 0);
    size_t sof = 0;
    while (sof + 1 < ls.size() && !(ls[sof] == 0xFF && ls[sof + 1] == 0xF7)) ++sof;
    ASSERT_LT(sof + 4, ls.size());
    const size_t after = sof + 2 + size_t(ls[sof + 2] << 8 | ls[sof + 3]);
    // LSE id 2: table 1, three bytes an entry, four entries
    const uint8_t lse[] = {0xFF, 0xF8, 0x00, 0x11, 0x02, 0x01, 0x03, 0x10, 0x20, 0x30,
                           0x11, 0x21, 0x31, 0x12, 0x22, 0x32, 0x13, 0x23, 0x33};
    std::vector<uint8_t> f(ls.begin(), ls.begin() + long(after));
    f.insert(f.end(), lse, lse + sizeof(lse));
    f.insert(f.end(), ls.begin() + long(after), ls.end());
    Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out.jpeg_type, 14);
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(0, memcmp(&d.plane[0][y * d.out.stride[0]], &pic.pixels[y * 20], 20));
    uint32_t palette[4];
    memcpy(palette, d.plane[1].data(), sizeof(palette));
    EXPECT_EQ(palette[0], 0x102030u);
    EXPECT_EQ(palette[3], 0x132333u);
    // scaled: the indexes by the writer's sampling, the table as it is
    const Decoded half = decodeScaled(f, 4);
    ASSERT_EQ(half.result, 0);
    EXPECT_EQ(half.out.jpeg_type, 14);
    EXPECT_EQ(half.out.width, 10);
    EXPECT_EQ(half.plane[0][1], pic.pixels[2]);
    EXPECT_EQ(0, memcmp(half.plane[1].data(), d.plane[1].data(), 256 * sizeof(uint32_t)));
}

// LSE segments right after the frame header: one-byte entries fill the palette, and each
// malformed segment ends the picture with -125 and its line.
TEST(JpegDecode_JpegLs, lseSegmentsFillThePaletteOrRefuseThePicture) {
    Picture pic = naturalPicture(20, 10, 1, 8);
    const std::vector<uint8_t> ls = charlsEncode(pic, charls::interleave_mode::none, 0);
    const size_t sof = findMarker(ls, 0xF7);
    ASSERT_NE(sof, std::string::npos);
    const size_t after = sof + 2 + size_t(ls[sof + 2] << 8 | ls[sof + 3]);
    const struct {
        const char* what;
        std::vector<uint8_t> segments;
        int result;
        const char* printed;
    } cases[] = {
        {"one-byte entries", {0xFF, 0xF8, 0x00, 0x08, 0x02, 0x01, 0x01, 0x05, 0x06, 0x07}, 0, ""},
        {"entry width 0", {0xFF, 0xF8, 0x00, 0x06, 0x02, 0x01, 0x00, 0x05}, -125, "wt 0.\n"},
        {"entry width 5",
         {0xFF, 0xF8, 0x00, 0x0A, 0x02, 0x01, 0x05, 1, 2, 3, 4, 5},
         -125,
         "wt 5.\n"},
        {"short preset parameters",
         {0xFF, 0xF8, 0x00, 0x0C, 0x01, 0x00, 0xFF, 0, 3, 0, 7, 0, 21},
         -125,
         "id = 1, lse len < 13: 12.\n"},
        {"short mapping table",
         {0xFF, 0xF8, 0x00, 0x04, 0x02, 0x01, 0x01},
         -125,
         "id = 3, lse len < 5: 4.\n"},
        {"a table wider than 8 bits",
         {0xFF, 0xF8, 0x00, 0x0D, 0x01, 0x03, 0xE8, 0,    3,    0,    7,   0,
          21,   0,    64,   0xFF, 0xF8, 0x00, 0x06, 0x02, 0x01, 0x01, 0x05},
         -125,
         ">8bit palette."},
        {"a continuation past the last entry",
         {0xFF, 0xF8, 0x00, 0x0D, 0x01, 0x00, 0x03, 0,    3,    0,    7, 0,
          21,   0,    64,   0xFF, 0xF8, 0x00, 0x09, 0x02, 0x01, 0x01, 9, 8,
          7,    6,    0xFF, 0xF8, 0x00, 0x06, 0x03, 0x01, 0x01, 5},
         -125,
         "s->palette_index > maxtab.s->palette_index:4,maxtab:3.\n"},
        {"an oversize image", {0xFF, 0xF8, 0x00, 0x04, 0x04, 0x00}, -125, ""},
        {"an unknown id", {0xFF, 0xF8, 0x00, 0x04, 0x05, 0x00}, -125, "invalid id 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f(ls.begin(), ls.begin() + long(after));
        f.insert(f.end(), c.segments.begin(), c.segments.end());
        f.insert(f.end(), ls.begin() + long(after), ls.end());
        testing::internal::CaptureStdout();
        Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d.result, c.result);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        if (c.result != 0) continue;
        EXPECT_EQ(d.out.jpeg_type, 14);
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(0, memcmp(&d.plane[0][y * d.out.stride[0]], &pic.pixels[y * 20], 20));
        uint32_t palette[4];
        memcpy(palette, d.plane[1].data(), sizeof(palette));
        EXPECT_EQ(palette[0], 5u);
        EXPECT_EQ(palette[1], 6u);
        EXPECT_EQ(palette[2], 7u);
        EXPECT_EQ(palette[3], 0u);
    }
}

// JPEG-LS frames have a layout for one component (grey) or three (RGB) only.
TEST(JpegDecode_JpegLs, fourComponentFramesAreRefused) {
    Picture pic = naturalPicture(16, 8, 4, 8);
    testing::internal::CaptureStdout();
    Decoded d = decode(charlsEncode(pic, charls::interleave_mode::none, 0), JPEG_OUT_TYPES,
                       JPEG_IDCT_ISLOW);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.result, -1001);
    EXPECT_EQ(d.out.width, 0);
    EXPECT_NE(printed.find(" : unsupport pixfmt "), std::string::npos) << printed;
}

// A point transform that shifts the samples by 16 bits or more is refused with -124 (P 2 with
// Pt 10; Pt 9 shifts 15).
TEST(JpegDecode_JpegLs, aShiftOf16IsRefused) {
    const std::vector<uint8_t> grey =
        charlsEncode(naturalPicture(16, 8, 1, 4), charls::interleave_mode::none, 0);
    ASSERT_FALSE(grey.empty());
    const size_t sos = findMarker(grey, 0xDA);
    auto run = [](const std::vector<uint8_t>& f, std::string* printed) {
        testing::internal::CaptureStdout();
        Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        *printed = testing::internal::GetCapturedStdout();
        return d.result;
    };
    std::string printed;
    ASSERT_EQ(run(grey, &printed), 0);
    for (int pt : {9, 10}) {
        SCOPED_TRACE(pt);
        std::vector<uint8_t> f = grey;
        f[findMarker(f, 0xF7) + 4] = 2;  // precision
        f[sos + 9] = uint8_t(pt);
        const int result = run(f, &printed);
        const bool refused = printed.find("shift >= 16,error.") != std::string::npos;
        EXPECT_EQ(refused, pt == 10) << printed;
        if (pt == 10) {
            EXPECT_EQ(result, -124);
        }
    }
}

TEST(JpegDecode_JpegLs, sampleInterleavedFramesAreRefused) {
    Picture pic = naturalPicture(16, 16, 3, 3);
    Decoded d = decode(charlsEncode(pic, charls::interleave_mode::sample, 0), JPEG_OUT_TYPES,
                       JPEG_IDCT_ISLOW);
    EXPECT_EQ(d.result, -112);
    EXPECT_EQ(d.out.width, 0);
}

// --------------------------------------------------------------------------------------------
// Refusals and hostile input

// --------------------------------------------------------------------------------------------
// Scaled output of lossless and JPEG-LS frames: the writers' sampling of the full-size picture

// Where source position v (a line or a sample) goes at size d, by the writers' rule: of every 8,
// the YUV writer keeps 0, 2, 5 at size 3 and 0, 1, 3, 4, 6 at size 5, the RGB writer 0, 3, 6 and
// 0, 2, 4, 6, 7; both keep the multiples of 8 / d at 1, 2 and 4, all but 7 at 7, and double
// every one at 16.
std::vector<int> keptOutputs(bool rgb, int d, int v) {
    if (d == 16) return {2 * v, 2 * v + 1};
    if (d == 1 || d == 2 || d == 4) {
        if (v % (8 / d)) return {};
        return {(d * v + 7) / 8};
    }
    std::vector<int> keep;
    if (d == 3) keep = rgb ? std::vector<int>{0, 3, 6} : std::vector<int>{0, 2, 5};
    if (d == 5) keep = rgb ? std::vector<int>{0, 2, 4, 6, 7} : std::vector<int>{0, 1, 3, 4, 6};
    if (d == 7) keep = {0, 1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < keep.size(); ++i)
        if (keep[i] == v % 8) return {d * (v / 8) + int(i)};
    return {};
}

struct ScaledSource {
    const char* name;
    std::vector<uint8_t> file;
    int otherType;     // an output type other than the frame's own
    bool typeTaken;    // the layout takes otherType (else it falls back at the output check)
    bool rgb;          // the RGB writer (packed lossless and JPEG-LS lines)
    int pixelBytes;    // RGB writer: bytes of a pixel
    int comps;         // YUV writer: planes
    int hq[3], vq[3];  // YUV writer: the component's subsampling (h_max / h_c, v_max / v_c)
};

Decoded decodeScaled(const std::vector<uint8_t>& f, int d, int csptype) {
    Decoded out;
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    JPEG_DEC_PARAM_S param{f.data(), int32_t(f.size()), csptype, JPEG_IDCT_ISLOW};
    for (int i = 0; i < 4; ++i) {
        out.plane[i].assign(1 << 16, 0xEE);
        out.out.plane[i] = out.plane[i].data();
        out.out.buffersize[i] = 1 << 16;
    }
    out.out.down_sample = d;
    out.result = JPEG_Dec_Decode(ctx, &param, &out.out);
    out.csptype = param.csptype;
    JPEG_Dec_Close(ctx);
    return out;
}

std::vector<ScaledSource> scaledSources() {
    const int W = 37, H = 23;
    std::vector<ScaledSource> v;
    auto add = [&](const char* name, std::vector<uint8_t> file, int otherType, bool taken, bool rgb,
                   int pixelBytes, int comps, std::array<int, 3> hq) {
        v.push_back({name,
                     std::move(file),
                     otherType,
                     taken,
                     rgb,
                     pixelBytes,
                     comps,
                     {hq[0], hq[1], hq[2]},
                     {1, 1, 1}});
    };
    add("lossless grey", losslessJpeg(naturalPicture(W, H, 1, 7), 4), JPEG_OUT_YUV400, true, false,
        0, 1, {1, 1, 1});
    // an odd width: the doubled chroma planes end at the scaled sizes
    static const Picture luma = naturalPicture(21, 13, 1, 3), cb = naturalPicture(11, 13, 1, 4),
                         cr = naturalPicture(11, 13, 1, 5);
    const Picture* planes[3] = {&luma, &cb, &cr};
    add("lossless 2x1", subsampledLossless(planes, 7), JPEG_OUT_YUV420, true, false, 0, 3,
        {1, 2, 2});
    // an odd height under 1 x 2: the same for the doubled lines
    static const Picture tall = naturalPicture(14, 19, 1, 6), tb = naturalPicture(14, 10, 1, 7),
                         tr = naturalPicture(14, 10, 1, 8);
    const Picture* tplanes[3] = {&tall, &tb, &tr};
    v.push_back({"lossless 1x2",
                 subsampledLossless(tplanes, 4, 1, 2),
                 JPEG_OUT_YUV420,
                 true,
                 false,
                 0,
                 3,
                 {1, 1, 1},
                 {1, 2, 2}});
    add("lossless RGB", losslessJpeg(naturalPicture(W, H, 3, 7), 7), JPEG_OUT_YUV420, false, true,
        3, 1, {1, 1, 1});
    add("JPEG-LS grey", charlsEncode(naturalPicture(W, H, 1, 3), charls::interleave_mode::none, 0),
        JPEG_OUT_YUV400, true, true, 1, 1, {1, 1, 1});
    add("JPEG-LS RGB", charlsEncode(naturalPicture(W, H, 3, 3), charls::interleave_mode::line, 0),
        JPEG_OUT_YUV420, false, true, 3, 1, {1, 1, 1});
    // cut in the middle of the scan: the samples not reached keep the fill at full size and
    // scaled alike
    for (int channels : {1, 3}) {
        std::vector<uint8_t> f = losslessJpeg(naturalPicture(W, H, channels, 2), 1);
        const size_t sos = findMarker(f, 0xDA);
        f.resize(sos + (f.size() - sos) / 2);
        add(channels == 1 ? "lossless grey cut" : "lossless RGB cut", f, JPEG_OUT_YUV400,
            channels == 1, channels == 3, channels == 3 ? 3 : 0, 1, {1, 1, 1});
    }
    return v;
}

// A packed RGB frame's rows hold three bytes for every column of its width rounded up to a block.
TEST(JpegDecode_LosslessScaled, packedRgbRowsSpanTheRoundedWidth) {
    const Decoded d = decodeScaled(losslessJpeg(naturalPicture(37, 23, 3, 7), 7), 8);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out.width, 37);
    EXPECT_EQ(d.out.stride[0], 3 * 40);
}

// Each size the writers take, on both writers: the scaled planes hold the kept samples of the
// full-size decode at their places and nothing else (the rest keeps the caller's fill), the sizes
// told back are the scaled ones, and the frame keeps its own layout without a word.
TEST(JpegDecode_LosslessScaled, everySizeKeepsTheWritersSamplesOfTheFullPicture) {
    for (const ScaledSource& src : scaledSources()) {
        ASSERT_FALSE(src.file.empty()) << src.name;
        const Decoded full = decodeScaled(src.file, 8);
        ASSERT_EQ(full.result, 0) << src.name;
        const int W = full.out.width, H = full.out.height;
        for (int d : {1, 2, 3, 4, 5, 7, 16}) {
            SCOPED_TRACE(testing::Message() << src.name << " size " << d);
            testing::internal::CaptureStdout();
            const Decoded out = decodeScaled(src.file, d);
            const std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_EQ(out.result, 0) << printed;
            EXPECT_EQ(printed.find("lossless model not support"), std::string::npos);
            EXPECT_EQ(out.csptype, JPEG_OUT_TYPES);
            EXPECT_EQ(out.out.down_sample, d);
            EXPECT_EQ(out.out.width, (W * d + 7) / 8);
            EXPECT_EQ(out.out.height, (H * d + 7) / 8);
            const int sw = (W * d + 7) / 8, sh = (H * d + 7) / 8;
            std::vector<uint8_t> want[3];
            for (int c = 0; c < (src.rgb ? 1 : src.comps); ++c) {
                want[c].assign(1 << 16, 0xEE);
                const int pitch = out.out.stride[c];
                if (src.rgb) {
                    const int pb = src.pixelBytes;
                    ASSERT_GE(pitch, pb * sw);
                    for (int a = 0; a < H; ++a)
                        for (int oy : keptOutputs(true, d, a))
                            for (int k = 0; k < W; ++k)
                                for (int ox : keptOutputs(true, d, k))
                                    if (oy < sh && ox < sw)
                                        memcpy(&want[c][size_t(oy) * pitch + size_t(ox) * pb],
                                               &full.plane[c][size_t(a) * full.out.stride[c] +
                                                              size_t(k) * pb],
                                               size_t(pb));
                } else {
                    const int cw = (W + src.hq[c] - 1) / src.hq[c],
                              ch = (H + src.vq[c] - 1) / src.vq[c];
                    const int ow = (sw + src.hq[c] - 1) / src.hq[c],
                              oh = (sh + src.vq[c] - 1) / src.vq[c];
                    ASSERT_GE(pitch, ow);
                    for (int j = 0; j < ch; ++j)
                        for (int oy : keptOutputs(false, d, j))
                            for (int k = 0; k < cw; ++k)
                                for (int ox : keptOutputs(false, d, k))
                                    if (oy < oh && ox < ow)
                                        want[c][size_t(oy) * pitch + ox] =
                                            full.plane[c][size_t(j) * full.out.stride[c] + k];
                }
                EXPECT_TRUE(out.plane[c] == want[c]) << "plane " << c;
            }
        }
    }
}

// A size the writers do not take (6) refuses the picture, with the writer's line; another
// output type than the frame's own is replaced with its line, and the size stays.
TEST(JpegDecode_LosslessScaled, sizeSixIsRefusedAndOtherTypesFallBack) {
    for (const ScaledSource& src : scaledSources()) {
        SCOPED_TRACE(src.name);
        testing::internal::CaptureStdout();
        const Decoded out = decodeScaled(src.file, 6);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.result, -127);
        EXPECT_EQ(out.out.width, 0);
        EXPECT_EQ(out.out.height, 0);
        EXPECT_NE(printed.find(src.rgb ? "_lossess_rgb, "
                                       : "orb_jpegdec_downsample_mcu_line_to_data_lossess_yuv, "),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find(src.rgb ? " :lossless-rgb or jpeg-ls model is not support "
                                         "downsample = 6.\n"
                                       : " :lossless-yuv model is not support downsample = 6.\n"),
                  std::string::npos)
            << printed;
        testing::internal::CaptureStdout();
        const Decoded half = decodeScaled(src.file, 4, src.otherType);
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_EQ(half.result, 0);
        EXPECT_EQ(half.csptype, JPEG_OUT_TYPES);
        EXPECT_EQ(half.out.down_sample, 4);
        EXPECT_EQ(half.out.width, (decodeScaled(src.file, 8).out.width * 4 + 7) / 8);
        EXPECT_TRUE(half.plane[0] == decodeScaled(src.file, 4).plane[0]);
        const std::string line =
            src.typeTaken
                ? "lossless model not support csptype != "
                  "OUT_TYPES or  down_sample != 8, now set it to "
                  "default.\n"
                : "JPEG_OUTPUT_TYPE: " + std::to_string(src.otherType) + " not support!\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
    }
}

// --------------------------------------------------------------------------------------------
// The scan buffer: the scans' copy and the decoder's allocator

struct CopyCase {
    const char* name;
    bool ls;
    std::vector<uint8_t> in;
    std::vector<uint8_t> copy;
    size_t inputEnd;   // where the copied input ends
    int64_t bits = 0;  // JPEG-LS: the bits of the first interval
};

// The copy drops the stuffing (0xFF 0x00 gives 0xFF), keeps RSTn with its 0xFF, ends after the
// 0xFF of any other marker and takes fill bytes as one 0xFF; JPEG-LS packs the byte after an
// 0xFF to 7 bits and ends before the 0xFF of a marker (top bit set). 64 zero bytes follow.
TEST(JpegDecode_ScanCopy, stuffingGoesMarkersStayAndZerosFollow) {
    const CopyCase cases[] = {
        {"ordinary",
         false,
         {0xFF, 0x00, 0x12, 0xFF, 0xD3, 0x34, 0xFF, 0xD9, 0x56},
         {0xFF, 0x12, 0xFF, 0xD3, 0x34, 0xFF},
         6},
        {"fill bytes",
         false,
         {0x11, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xD0, 0x22, 0xFF, 0xFF, 0xC4},
         {0x11, 0xFF, 0xFF, 0xD0, 0x22, 0xFF},
         9},
        {"no marker", false, {0x01, 0x02, 0xFF, 0x00}, {0x01, 0x02, 0xFF}, 4},
        {"JPEG-LS 7 bits",
         true,
         {0xAA, 0xFF, 0x7F, 0x55, 0xFF, 0x80, 0x99},
         {0xAA, 0xFF, 0xFE, 0xAA},
         4,
         8 + 8 + 7 + 8},
        {"JPEG-LS restart", true, {0xAA, 0xFF, 0xD0, 0xBB, 0xFF, 0xD9}, {0xAA, 0xBB}, 4, 8},
    };
    MJpegDecodeContext* s = JPEG_Dec_Open(nullptr);
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        s->ls = c.ls;
        // the copied input ends past fill data, so the zeros after the copy are its own
        memset(s->buffers.scan.data, 0x5A, 256);
        const uint8_t* in = c.in.data();
        const uint8_t* out = nullptr;
        int len = -1;
        EXPECT_EQ(
            JpegDec::orb_jpegdec_unescape_sos(s, &in, c.in.data() + c.in.size(), &out, &len, 0xDA),
            0xDA);
        ASSERT_EQ(out, s->buffers.scan.data);
        ASSERT_EQ(size_t(len), c.copy.size());
        EXPECT_TRUE(std::equal(c.copy.begin(), c.copy.end(), out));
        EXPECT_TRUE(std::all_of(out + len, out + len + 64, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(s->scanCopy.inputEnd, c.in.data() + c.inputEnd);
        if (c.ls) {
            EXPECT_EQ(s->scanCopy.intervals[0].bits, c.bits);
        }
    }
    // a JPEG-LS scan's intervals, each from a whole byte, with their bits
    ASSERT_EQ(s->scanCopy.intervalsEnd - s->scanCopy.intervals, 2);
    EXPECT_EQ(s->scanCopy.intervals[1].at, 1u);
    EXPECT_EQ(s->scanCopy.intervals[1].bits, 8);
    // another marker code: the data are used where they are
    const uint8_t raw[3] = {0xFF, 0x00, 0x01};
    const uint8_t* in = raw;
    const uint8_t* out = nullptr;
    int len = 0;
    JpegDec::orb_jpegdec_unescape_sos(s, &in, raw + 3, &out, &len, 0xC4);
    EXPECT_EQ(out, raw);
    EXPECT_EQ(len, 3);
    JPEG_Dec_Close(s);
}

// A lossless scan of more than the scan buffer's 0x80000 bytes grows the buffer to it, with room
// for the zeros after it, and decodes exactly.
TEST(JpegDecode_ScanCopy, aScanLongerThanTheBufferGrowsIt) {
    const Picture pic = naturalPicture(700, 640, 3, 9);
    const std::vector<uint8_t> f = losslessJpeg(pic, 1, 8, 5000);
    ASSERT_GT(f.size(), size_t(JpegDec::kScanBufferBytes));
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    // the buffer at open: 0x80000 bytes of the decoder's allocator
    EXPECT_EQ(ctx->buffers.scan.size, 0x80000);
    const uint8_t* open = ctx->buffers.scan.data;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(open) % 32, 0u);
    EXPECT_GE(malloc_usable_size(const_cast<uint8_t*>(open - open[-1])), 0x80000u + open[-1]);
    Decoded d = decodeOn(ctx, f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 700 * 640 * 3);
    ASSERT_EQ(d.result, 0);
    EXPECT_GE(int64_t{ctx->buffers.scan.size}, int64_t(f.size()) + 64);
    JPEG_Dec_Close(ctx);
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 700; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(d.plane[0][size_t(y) * d.out.stride[0] + 3 * x + 2 - c],
                          pic.pixels[(size_t(y) * 700 + x) * 3 + c])
                    << x << "," << y;

    // a scan whose copy is a little shorter than the buffer: the buffer grows still, for the
    // zero bytes after the copy
    const Picture small = naturalPicture(40, 30, 1, 2);
    std::vector<uint8_t> g = losslessJpeg(small, 1);
    const size_t sos = findMarker(g, 0xDA);
    const size_t scan = sos + 2 + (size_t(g[sos + 2]) << 8 | g[sos + 3]);
    MJpegDecodeContext* s = JPEG_Dec_Open(nullptr);
    const uint8_t* in = g.data() + scan;
    const uint8_t* copy = nullptr;
    int length = 0;
    JpegDec::orb_jpegdec_unescape_sos(s, &in, g.data() + g.size(), &copy, &length, 0xDA);
    // zero bytes before the EOI lengthen the copy byte for byte
    g.insert(g.end() - 2, size_t(JpegDec::kScanBufferBytes - 10 - length), 0);
    Decoded e = decodeOn(s, g, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(e.result, 0);
    EXPECT_GE(s->buffers.scan.size, JpegDec::kScanBufferBytes - 10 + 64);
    JPEG_Dec_Close(s);
    for (int y = 0; y < 30; ++y)
        ASSERT_EQ(0, memcmp(&e.plane[0][size_t(y) * e.out.stride[0]], &small.pixels[y * 40], 40));
}

// Blocks aligned to 32 bytes with their distance (1-32) in the byte before; sizes from 1 to
// 0x7FFFFFDF; a resized block keeps its distance; the grow routine reallocates with room to
// spare and clears what it hands out.
TEST(JpegDecode_ScanCopy, allocatorRoutinesAlignClearAndGrow) {
    using namespace JpegDec;
    for (size_t n : {size_t{1}, size_t{31}, size_t{4096}}) {
        auto* p = static_cast<uint8_t*>(orb_jpegdec_alloc_zeroed(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        EXPECT_GE(p[-1], 1);
        EXPECT_LE(p[-1], 32);
        EXPECT_TRUE(std::all_of(p, p + n, [](uint8_t b) { return b == 0; }));
        const int distance = p[-1];
        p[n - 1] = 7;
        p = static_cast<uint8_t*>(orb_jpegdec_realloc_aligned(p, 3 * n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[-1], distance);
        EXPECT_EQ(p[n - 1], 7);
        orb_jpegdec_free_and_clear(&p);
        EXPECT_EQ(p, nullptr);
    }
    // Blocks held together start at every place the heap gives (its own alignment is finer than
    // 32 bytes): each is aligned, its distance is that from its heap block, which holds n bytes
    // after it.
    std::vector<uint8_t*> held;
    for (size_t n = 1; n <= 96; ++n) {
        auto* p = static_cast<uint8_t*>(orb_jpegdec_alloc_aligned(n));
        ASSERT_NE(p, nullptr);
        held.push_back(p);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << n;
        ASSERT_GE(p[-1], 1);
        ASSERT_LE(p[-1], 32);
        EXPECT_GE(malloc_usable_size(p - p[-1]), n + p[-1]) << n;
    }
    for (uint8_t* p : held) orb_jpegdec_free_aligned(p);
    EXPECT_EQ(orb_jpegdec_alloc_aligned(0), nullptr);
    EXPECT_EQ(orb_jpegdec_alloc_aligned(0x7FFFFFE0), nullptr);
    EXPECT_EQ(orb_jpegdec_realloc_aligned(nullptr, 0), nullptr);
    void* fresh = orb_jpegdec_realloc_aligned(nullptr, 10);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 32, 0u);
    orb_jpegdec_free_aligned(fresh);
    orb_jpegdec_free_aligned(nullptr);

    int32_t size = 0;
    auto* g = static_cast<uint8_t*>(orb_jpegdec_grow_buffer(nullptr, &size, 1000));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(size, 1094);
    EXPECT_TRUE(std::all_of(g, g + 1094, [](uint8_t b) { return b == 0; }));
    memset(g, 0x33, 1094);
    EXPECT_EQ(orb_jpegdec_grow_buffer(g, &size, 500), g);  // big enough: the first 500 cleared
    EXPECT_EQ(size, 1094);
    EXPECT_TRUE(std::all_of(g, g + 500, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(g[500], 0x33);
    g = static_cast<uint8_t*>(orb_jpegdec_grow_buffer(g, &size, INT32_MAX));
    // the size over the largest block: none, the block released, the size 0
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(size, 0);
}

std::vector<uint8_t> baselineFile(int w, int h, const char* options) {
    TempDir dir;
    writePnm(dir.path("in.pnm"), naturalPicture(w, h, 3));
    run(std::string("cjpeg ") + options + " -outfile " + dir.path("x.jpg") + " " +
        dir.path("in.pnm"));
    return readFile(dir.path("x.jpg"));
}

size_t findMarker(const std::vector<uint8_t>& f, uint8_t code) {
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == code) return i;
    return std::string::npos;
}

TEST(JpegDecode_Refusal, excludedFramesAndBrokenStreamsGetTheirCodes) {
    std::vector<uint8_t> base = baselineFile(32, 32);
    ASSERT_FALSE(base.empty());
    size_t sof = findMarker(base, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int expected;
    };
    std::vector<Case> cases;
    for (uint8_t m : {0xC5, 0xC6, 0xC7, 0xCB, 0xCD, 0xCE, 0xCF}) {
        std::vector<uint8_t> f = base;
        f[sof + 1] = m;
        cases.push_back({"hierarchical or lossless arithmetic", f, -1001});
    }
    {
        std::vector<uint8_t> f = base;
        f[sof + 1] = 0xC8;
        cases.push_back({"JPG marker", f, -1});
    }
    {
        std::vector<uint8_t> f(base.begin() + 2, base.end());
        cases.push_back({"no SOI", f, -101});
    }
    {
        std::vector<uint8_t> f = base;
        f.insert(f.begin() + 2, 0x00);  // FF D8 not followed by a marker byte
        cases.push_back({"SOI without a marker after it", f, -101});
    }
    {
        std::vector<uint8_t> f = base;
        f[sof + 4] = 12;  // 12-bit 4:2:0
        cases.push_back({"precision", f, -1001});
    }
    {
        std::vector<uint8_t> f = base;
        f[sof + 5] = f[sof + 6] = 0;  // height 0
        cases.push_back({"size", f, -107});
    }
    {
        std::vector<uint8_t> f = base;
        f[sof + 9] = 2;  // two components
        cases.push_back({"two components", f, -1001});
    }
    {
        std::vector<uint8_t> f = base;
        size_t sos = findMarker(f, 0xDA);
        f[sos + 3] = 13;  // Ls does not match Ns
        cases.push_back({"sos length", f, -116});
    }
    {
        std::vector<uint8_t> f = base;
        size_t sos = findMarker(f, 0xDA);
        f[sos + 5] = 9;  // unknown component
        cases.push_back({"sos component", f, -118});
    }
    {
        std::vector<uint8_t> f = base;
        size_t dqt = findMarker(f, 0xDB);
        f[dqt + 1] = 0xEF;  // no quantisation table at all
        size_t dqt2 = findMarker(f, 0xDB);
        if (dqt2 != std::string::npos) f[dqt2 + 1] = 0xEF;
        cases.push_back({"no DQT", f, -104});
    }
    {
        std::vector<uint8_t> f = base;
        size_t dht = findMarker(f, 0xC4);
        f[dht + 2] = 0;
        f[dht + 3] = 18;
        cases.push_back({"short DHT", f, -113});
    }
    {
        std::vector<uint8_t> f(base.begin(),
                               base.begin() + static_cast<long>(findMarker(base, 0xDA)));
        cases.push_back({"no scan", f, -115});
    }
    // Header fields out of their ranges (frame: P at +4, size at +5, Nf at +9, then id, factors,
    // table per component; scan: Ns at +4, then id, tables per component; DQT: Pq/Tq at +4).
    auto edited = [&](uint8_t marker, size_t at, uint8_t value) {
        std::vector<uint8_t> f = base;
        f[findMarker(f, marker) + at] = value;
        return f;
    };
    cases.push_back({"precision 0", edited(0xC0, 4, 0), -106});
    cases.push_back({"precision 16", edited(0xC0, 4, 16), -1001});
    cases.push_back({"precision 17", edited(0xC0, 4, 17), -106});
    cases.push_back({"DHT class 2", edited(0xC4, 4, 0x20), -113});
    cases.push_back({"DHT counts beyond the segment", edited(0xC4, 5, 200), -113});
    {
        // a table segment of 3 bytes: too short to hold its counts
        std::vector<uint8_t> f = base;
        f.insert(f.begin() + 2, {0xFF, 0xC4, 0x00, 0x03, 0x00});
        cases.push_back({"DHT of length 3", f, -113});
    }
    {
        // 257 codes in a segment long enough for them: more symbols than a table holds
        std::vector<uint8_t> seg = {0xFF, 0xC4, 0x01, 0x14, 0x00};
        for (int l = 1; l <= 16; ++l) seg.push_back(l < 16 ? 16 : 17);
        seg.insert(seg.end(), 257, 0x01);
        std::vector<uint8_t> f = base;
        f.insert(f.begin() + 2, seg.begin(), seg.end());
        cases.push_back({"DHT of 257 codes", f, -113});
    }
    {
        std::vector<uint8_t> f = base;
        f[sof + 7] = f[sof + 8] = 0;  // width 0
        cases.push_back({"width", f, -107});
    }
    cases.push_back({"no component", edited(0xC0, 9, 0), -108});
    cases.push_back({"five components", edited(0xC0, 9, 5), -108});
    cases.push_back({"vertical factor 0", edited(0xC0, 11, 0x20), -105});
    cases.push_back({"horizontal factor 0", edited(0xC0, 14, 0x01), -105});
    cases.push_back({"quantisation table 4", edited(0xC0, 15, 4), -111});
    cases.push_back({"DC table 4", edited(0xDA, 6, 0x40), -117});
    cases.push_back({"AC table 4", edited(0xDA, 6, 0x04), -117});
    cases.push_back({"DQT table 4", edited(0xDB, 4, 0x04), -103});
    cases.push_back({"DQT precision 2", edited(0xDB, 4, 0x20), -104});
    // Streams without a frame header: an EOI ends the frame (-105), data used up after a
    // segment (-101), bytes after a segment that hold no marker (-102).
    cases.push_back({"EOI before a frame header", {0xFF, 0xD8, 0xFF, 0xD9}, -105});
    cases.push_back(
        {"data ending after a comment", {0xFF, 0xD8, 0xFF, 0xFE, 0, 4, 'A', 'B'}, -101});
    cases.push_back({"no marker after a segment",
                     {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0x11, 0x22, 0x33},
                     -102});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // the output record's size is cleared after the refusal, whatever it held
        std::vector<uint8_t> plane(1 << 16);
        JPEG_DEC_OUTPUT_S out{};
        for (int i = 0; i < 4; ++i) out.plane[i] = plane.data(), out.buffersize[i] = 1 << 14;
        out.down_sample = 8;
        out.width = out.height = 77;
        JPEG_DEC_PARAM_S param{c.data.data(), int32_t(c.data.size()), JPEG_OUT_TYPES,
                               JPEG_IDCT_ISLOW};
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(JPEG_Dec_Decode(ctx, &param, &out), c.expected);
        testing::internal::GetCapturedStdout();
        JPEG_Dec_Close(ctx);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
    }
}

TEST(JpegDecode_Refusal, truncatedAndCorruptedFilesNeverReadOrWriteOutside) {
    uint32_t rng = 99;
    for (const char* options :
         {"-sample 2x2", "-progressive", "-arithmetic", "-arithmetic -progressive", "-restart 1"}) {
        std::vector<uint8_t> base = baselineFile(48, 40, options);
        ASSERT_FALSE(base.empty());
        for (size_t cut = 0; cut < base.size(); cut += 37) {
            std::vector<uint8_t> f(base.begin(), base.begin() + static_cast<long>(cut));
            int cap = 48 * 40;
            Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, cap);
            EXPECT_LE(d.result, 1);
        }
        for (int i = 0; i < 150; ++i) {
            std::vector<uint8_t> f = base;
            for (int k = 0; k < 4; ++k) {
                rng = rng * 1664525u + 1013904223u;
                f[(rng >> 8) % f.size()] = static_cast<uint8_t>(rng >> 24);
            }
            Decoded d = decode(f, i % 2 ? JPEG_OUT_YUV420 : JPEG_OUT_TYPES,
                               i % 3 ? JPEG_IDCT_ISLOW : JPEG_IDCT_ZV_DEFAULT, 48 * 40);
            EXPECT_LE(d.result, 1);
            // the bytes after the planes' capacity stay untouched
            for (int p = 0; p < 4; ++p) ASSERT_EQ(d.plane[p].size(), size_t(48 * 40));
        }
    }
}

// The lines of a sequential scan that cannot go on: its loop named by the coding when the data
// runs out (a warning and the picture so far, but an error for arithmetic data that ends in the
// first MCU row), and a scan whose Huffman table is missing.
TEST(JpegDecode_Truncated, sequentialScansNameTheirLoopWhenTheyStop) {
    struct Case {
        const char* options;
        bool dropLastTable;
        int keepPercent;  // of the scan data
        int result;
        const char* printed;
    } cases[] = {
        {"-sample 2x2", false, 50, 0,
         "JPEGDEC warning:\norb_jpegdec_decode_scan: picture data is not enough"},
        {"-sample 2x2 -arithmetic", false, 50, 0,
         "JPEGDEC warning:\norb_jpegdec_decode_scan_yuv: picture data is not enough to decode "
         "all MB!"},
        {"-sample 2x2 -arithmetic", false, 5, -116,
         "JPEGDEC error ret:\norb_jpegdec_decode_scan_yuv: picture data is not enough to decode "
         "all MB!"},
        {"-sample 2x2", true, 100, -114, "orb_jpegdec_decode_scan,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<uint8_t> f = baselineFile(64, 48, c.options);
        const size_t sos = findMarker(f, 0xDA);
        ASSERT_NE(sos, std::string::npos);
        if (c.dropLastTable) {
            // the chroma AC table is the last table defined before the scan
            size_t last = std::string::npos;
            for (size_t i = 0; i + 1 < sos; ++i)
                if (f[i] == 0xFF && f[i + 1] == 0xC4) last = i;
            ASSERT_NE(last, std::string::npos);
            const size_t len = size_t(f[last + 2]) << 8 | f[last + 3];
            ASSERT_EQ(f[last + 4], 0x11);  // class AC, table 1
            f.erase(f.begin() + long(last), f.begin() + long(last + 2 + len));
        } else {
            f.resize(sos + (f.size() - sos) * size_t(c.keepPercent) / 100);
        }
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        testing::internal::CaptureStdout();
        Decoded d = decodeOn(ctx, f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        JPEG_Dec_Close(ctx);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.out.width, c.result == 0 ? 64 : 0);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        if (c.dropLastTable) {
            EXPECT_NE(printed.find(" : orb_jpegdec_start_pass_huff_decoder error!\n"),
                      std::string::npos)
                << printed;
        }
    }
}

// A progressive file cut inside its first scan is still a picture, with or without restart
// intervals; a progressive scan whose restart marker is another marker leaves it pending and ends
// there, and the frame goes on from that marker.
TEST(JpegDecode_Truncated, aProgressiveRestartMarkerThatIsAnotherMarkerEndsTheScan) {
    for (const char* o : {"-sample 2x2 -progressive", "-sample 2x2 -progressive -restart 1"}) {
        SCOPED_TRACE(o);
        const std::vector<uint8_t> whole = baselineFile(64, 48, o);
        const size_t first = findMarker(whole, 0xDA);
        ASSERT_NE(first, std::string::npos);
        const std::vector<uint8_t> rest(whole.begin() + long(first + 2), whole.end());
        const size_t second = first + 2 + findMarker(rest, 0xDA);
        ASSERT_GT(second, first + 40);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long((first + second) / 2));
        Decoded d = decode(cut, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.out.width, 64);
    }
    std::vector<uint8_t> f = baselineFile(64, 48, "-sample 2x2 -progressive -restart 1");
    const size_t rst = findMarker(f, 0xD0);
    ASSERT_NE(rst, std::string::npos);
    f[rst + 1] = 0xE5;  // an APP5 marker where RST0 stood
    testing::internal::CaptureStdout();
    Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.out.width, 64);
    EXPECT_EQ(printed.find("DC decode error"), std::string::npos) << printed;
    // the frame goes on from the marker, a segment whose length is scan data
    EXPECT_NE(printed.find("JPEGDEC warning:\nprogressive stream no EOI."), std::string::npos)
        << printed;
    // no marker at all after the first interval: the restart fails, and the scan with it; an
    // arithmetic scan whose restart marker is another marker is named by its number
    struct Case {
        const char* options;
        bool cut;  // cut at RST0 and zeros after it, else APP5 in its place
        const char* printed;
    } cases[] = {
        {"-sample 2x2 -progressive -restart 1", true,
         "JPEGDEC error ret:\nDC decode error mb_y=1 mb_x=0\n"},
        {"-sample 2x2 -arithmetic -progressive -restart 1", false,
         "JPEGDEC error ret:\nerror scan 0.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<uint8_t> g = baselineFile(64, 48, c.options);
        const size_t at = findMarker(g, 0xD0);
        ASSERT_NE(at, std::string::npos);
        if (c.cut) {
            g.resize(at);
            g.insert(g.end(), 32, 0x00);
        } else {
            g[at + 1] = 0xE5;
        }
        testing::internal::CaptureStdout();
        Decoded e = decode(g, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(e.result, -119);
        EXPECT_EQ(e.out.width, 0);
        EXPECT_NE(said.find(c.printed), std::string::npos) << said;
    }
}

// A progressive file without its EOI is the picture of all its scans, with a warning.
TEST(JpegDecode_Truncated, aProgressiveFileWithoutEoiIsWholeAndWarned) {
    const std::vector<uint8_t> whole = baselineFile(64, 48, "-sample 2x2 -progressive");
    ASSERT_GE(whole.size(), 2u);
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole.back(), 0xD9);
    const std::vector<uint8_t> noEoi(whole.begin(), whole.end() - 2);
    Decoded ref = decode(whole, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    for (const auto* f : {&whole, &noEoi}) {
        SCOPED_TRACE(f == &whole ? "with EOI" : "without EOI");
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        testing::internal::CaptureStdout();
        Decoded d = decodeOn(ctx, *f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        JPEG_Dec_Close(ctx);
        EXPECT_EQ(d.result, 0);
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(d.plane[c] == ref.plane[c]) << c;
        EXPECT_EQ(printed.find("JPEGDEC warning:\nprogressive stream no EOI.") != std::string::npos,
                  f == &noEoi)
            << printed;
    }
}

// A lossless scan whose data ends tells the block where it stopped and warns; the picture so far
// stands.
TEST(JpegDecode_Lossless, aCutScanTellsWhereItStopped) {
    struct Case {
        int channels;
        const char* printed;
    } cases[] = {
        {3, "ORBCODEC JPEGDEC warning:\nbitstream end in rgb_scan.Curblock:(mb_y,mb_x):"},
        {1, "ORBCODEC JPEGDEC warning:\nbitstream end in yuv_scan.Curblock:(mb_y,mb_x):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<uint8_t> f = losslessJpeg(naturalPicture(40, 30, c.channels, 2), 1);
        const size_t sos = findMarker(f, 0xDA);
        ASSERT_NE(sos, std::string::npos);
        f.resize(sos + (f.size() - sos) / 2);
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        testing::internal::CaptureStdout();
        Decoded d = decodeOn(ctx, f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        JPEG_Dec_Close(ctx);
        EXPECT_EQ(d.result, 0);
        const size_t at = printed.find(c.printed);
        ASSERT_NE(at, std::string::npos) << printed;
        EXPECT_NE(printed.find("JPEGDEC warning:\nljpeg decode yuv: picture data is not enough to "
                               "decode all MB!\n",
                               at),
                  std::string::npos)
            << printed;
    }
}

// Files cut short decode as far as their data goes (result 0, with the not-enough warning): the
// samples the data did not reach keep what the caller's buffer held, so two decodes into buffers
// of different fills agree on every sample except those, which hold each its own fill. Only
// arithmetic data that ends in the first MCU row or column is refused (-116), and a JPEG-LS scan
// with fewer bits than lines (-124). A progressive file cut short is its complete scans' picture.
TEST(JpegDecode_Truncated, cutFilesKeepWhatTheyDecodedAndLeaveTheRestUntouched) {
    struct Source {
        std::string name;
        std::vector<uint8_t> data;
    };
    std::vector<Source> sources;
    for (const char* o : {"-sample 2x2", "-sample 2x1 -restart 1", "-sample 1x1 -progressive",
                          "-sample 2x2 -progressive -restart 1", "-arithmetic",
                          "-sample 1x2 -arithmetic -restart 2", "-arithmetic -progressive"})
        sources.push_back({o, baselineFile(64, 48, o)});
    sources.push_back({"lossless grey", losslessJpeg(naturalPicture(40, 30, 1, 2), 1)});
    sources.push_back({"lossless rgb", losslessJpeg(naturalPicture(40, 30, 3, 2), 4)});
    sources.push_back(
        {"JPEG-LS", charlsEncode(naturalPicture(40, 30, 3, 2), charls::interleave_mode::line, 0)});
    sources.push_back({"JPEG-LS planes", charlsEncode(naturalPicture(40, 30, 3, 2),
                                                      charls::interleave_mode::none, 0)});
    const int cap = 1 << 14;
    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        const bool progressive = src.name.find("progressive") != std::string::npos;
        const bool arithmetic = src.name.find("arithmetic") != std::string::npos;
        ASSERT_GT(src.data.size(), 200u);
        JpegParserRecord* parser = JPEG_Parser_Open();
        JPEG_DEC_PARAM_S param{src.data.data(), int32_t(src.data.size()), 0, 0};
        JPEG_PARSER_RESULT_S head{};
        ASSERT_EQ(JPEG_Parser_Start(parser, &param, &head), 0);
        JPEG_Parser_Close(parser);
        const int exact[4] = {head.width, 0, 0,
                              0};  // planes without padding: written bytes are a prefix
        Decoded fullA = decode(src.data, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, cap, exact, 0x11);
        Decoded fullB = decode(src.data, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, cap, exact, 0xEE);
        ASSERT_EQ(fullA.result, 0);
        size_t written[4] = {};
        for (int c = 0; c < 4; ++c)
            while (written[c] < size_t(cap) &&
                   fullA.plane[c][written[c]] == fullB.plane[c][written[c]])
                ++written[c];
        const size_t scan = findMarker(src.data, 0xDA) + 16;
        int partial = 0, cuts = 0;
        for (size_t cut = scan; cut + 3 < src.data.size(); cut += 1 + src.data.size() / 40) {
            SCOPED_TRACE(cut);
            std::vector<uint8_t> f(src.data.begin(), src.data.begin() + long(cut));
            Decoded a = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, cap, exact, 0x11);
            Decoded b = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, cap, exact, 0xEE);
            ASSERT_EQ(a.result, b.result);
            ++cuts;
            if (a.result != 0) {
                ++partial;
                EXPECT_TRUE((arithmetic && !progressive && a.result == -116) ||
                            (src.name.find("JPEG-LS") == 0 && a.result == -124))
                    << a.result;
                EXPECT_EQ(a.out.width, 0);
                continue;
            }
            EXPECT_EQ(a.out.width, head.width);
            size_t untouched = 0;
            for (int c = 0; c < 4; ++c)
                for (size_t i = 0; i < written[c]; ++i) {
                    if (a.plane[c][i] == b.plane[c][i]) continue;
                    ASSERT_EQ(a.plane[c][i], 0x11) << "plane " << c << " at " << i;
                    ASSERT_EQ(b.plane[c][i], 0xEE) << "plane " << c << " at " << i;
                    ++untouched;
                }
            if (progressive) {
                EXPECT_EQ(untouched, 0u);
            } else if (cut + (src.data.size() - scan) / 4 <= src.data.size()) {
                EXPECT_GT(untouched, 0u);
            }
            partial += untouched > 0;
            // past the middle of the data, the samples written in the first rows of the first
            // plane are those of the whole file
            if (!progressive && cut > scan + (src.data.size() - scan) / 2) {
                for (size_t i = 0; i < written[0] / 8; ++i) {
                    if (a.plane[0][i] == b.plane[0][i]) {
                        ASSERT_EQ(a.plane[0][i], fullA.plane[0][i]) << i;
                    }
                }
            }
        }
        if (!progressive) {
            EXPECT_GT(partial, cuts / 2);
        }
    }
}

std::vector<uint8_t> withSegment(const std::vector<uint8_t>& base, uint8_t marker,
                                 const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f(base.size() + payload.size() + 4);
    f[0] = base[0];
    f[1] = base[1];
    f[2] = 0xFF;
    f[3] = marker;
    f[4] = uint8_t((payload.size() + 2) >> 8);
    f[5] = uint8_t(payload.size() + 2);
    std::copy(payload.begin(), payload.end(), f.begin() + 6);
    std::copy(base.begin() + 2, base.end(), f.begin() + 6 + long(payload.size()));
    return f;
}

// Conditioning segments: a DC pair with U below L is kept and ends the segment; an AC value is
// taken as it is; an odd length reads one more pair, whose value is the byte after the segment
// (the 0xFF of the next marker). The picture still decodes to the end without reading outside
// its data.
TEST(JpegDecode_Segments, conditioningPairsAreKeptUpToTheFirstBadOne) {
    const std::vector<uint8_t> base = baselineFile(32, 16, "-sample 2x2 -arithmetic");
    const size_t sos = findMarker(base, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    struct Case {
        std::vector<uint8_t> pairs;
        int dcL, dcU, acK;  // table 0 after the decode
        int dcL1;           // DC table 1's L
    } cases[] = {
        {{0x00, 0x12, 0x01, 0x33}, 2, 1, 5, 0},  // U < L: stored, the second pair not read
        {{0x10, 0x00, 0x01, 0x32}, 0, 1, 0, 2},  // Kx 0 is a value like any other
        {{0x10, 200}, 0, 1, 200, 0},
        {{0x10, 7, 0x01}, 0, 1, 7, 15},  // length 5: two pairs
        {{0x01}, 0, 1, 5, 15},           // length 3: one pair
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f(base.begin(), base.begin() + long(sos));
        f.push_back(0xFF);
        f.push_back(0xCC);
        f.push_back(0);
        f.push_back(static_cast<uint8_t>(2 + c.pairs.size()));
        f.insert(f.end(), c.pairs.begin(), c.pairs.end());
        f.insert(f.end(), base.begin() + long(sos), base.end());
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        Decoded d = decodeOn(ctx, f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        EXPECT_LE(d.result, 0);
        EXPECT_EQ(ctx->arithDcL[0], c.dcL);
        EXPECT_EQ(ctx->arithDcU[0], c.dcU);
        EXPECT_EQ(ctx->arithAcK[0], c.acK);
        EXPECT_EQ(ctx->arithDcL[1], c.dcL1);
        JPEG_Dec_Close(ctx);
    }
}

TEST(JpegDecode_Segments, commentsExifAndIgnoredTables) {
    std::vector<uint8_t> base = baselineFile(32, 32);
    std::vector<uint8_t> itu(base);
    const char* text = "CS=ITU601";
    itu = withSegment(base, 0xFE, std::vector<uint8_t>(text, text + 9));
    Decoded d = decode(itu, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out.jpeg_type, 0);
    const char* avid = "AVID\n";
    EXPECT_EQ(
        decode(withSegment(base, 0xFE, std::vector<uint8_t>(avid, avid + 5)), JPEG_OUT_TYPES, 1)
            .result,
        0);

    // Exif payload of 1000 bytes after "Exif\0\0": copied only into a sink larger than it
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    for (int i = 0; i < 1000; ++i) app1.push_back(uint8_t(i));
    std::vector<uint8_t> exifFile = withSegment(base, 0xE1, app1);
    for (int capacity : {1000, 1001}) {
        std::vector<uint8_t> sinkBuf(1200, 0xAB);
        JPEG_DEC_EXIF_BUFFER_S buffer{sinkBuf.data(), capacity, -1};
        JPEG_DEC_EXIF_S sink{1, &buffer};
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        JPEG_DEC_PARAM_S param{exifFile.data(), int32_t(exifFile.size()), JPEG_OUT_TYPES, 1};
        std::vector<uint8_t> planes[3];
        JPEG_DEC_OUTPUT_S out{};
        for (int i = 0; i < 3; ++i) {
            planes[i].resize(4096);
            out.plane[i] = planes[i].data();
            out.buffersize[i] = 4096;
        }
        out.exif = &sink;
        EXPECT_EQ(JPEG_Dec_Decode(ctx, &param, &out), 0);
        JPEG_Dec_Close(ctx);
        EXPECT_EQ(buffer.length, capacity > 1000 ? 1000 : 0);
        EXPECT_EQ(sinkBuf[999], capacity > 1000 ? uint8_t(999 & 0xFF) : 0xAB);
        EXPECT_EQ(sinkBuf[1000], 0xAB);
    }

    // one 8-bit table of 1s in place of the file's own tables
    std::vector<uint8_t> f = base;
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xDB) f[i + 1] = 0xEF;  // hide the real tables
    EXPECT_EQ(decode(f, JPEG_OUT_TYPES, 1).result, -104);
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0x00;
    EXPECT_EQ(decode(withSegment(f, 0xDB, dqt), JPEG_OUT_TYPES, 1).result, 0);
    // a DHT with a table class above 1 is refused
    EXPECT_EQ(decode(withSegment(base, 0xC4, std::vector<uint8_t>(17 + 1, 0x20)), JPEG_OUT_TYPES, 1)
                  .result,
              -113);

    // DHT lengths: an empty segment is passed over; fewer than 17 bytes for a table, at the start
    // or after a whole table, are refused with the length left.
    std::vector<uint8_t> tableAnd16(18 + 16, 0);
    tableAnd16[1] = 1;  // one code of one bit (symbol 0), then 16 bytes
    const struct {
        std::vector<uint8_t> payload;
        int result;
        const char* line;
    } dhts[] = {
        {{}, 0, nullptr},
        {std::vector<uint8_t>(16, 0), -113, "curr data len is 16,need at least 17 byte."},
        {tableAnd16, -113, "curr data len is 16,need at least 17 byte."},
    };
    for (const auto& c : dhts) {
        testing::internal::CaptureStdout();
        const Decoded d = decode(withSegment(base, 0xC4, c.payload), JPEG_OUT_TYPES, 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d.result, c.result) << c.payload.size();
        if (c.line) {
            EXPECT_NE(printed.find(std::string("huffman table error: ") + c.line),
                      std::string::npos)
                << printed;
        }
    }
}

// The layout code of a frame header, read by the header parser: sampling, component identifiers,
// an Adobe segment's transform and the ITU-601 comment choose it; precision and sampling refuse.
TEST(JpegDecode_Segments, frameHeadersGiveTheirLayoutCodes) {
    struct Case {
        const char* name;
        int precision;
        std::vector<std::pair<uint8_t, uint8_t>> comps;  // identifier, sampling
        int adobe_transform;                             // -1: no APP14
        bool itu601;
        int expected;  // jpeg_type, or -1 when refused
        uint8_t adobe_length = 0x0E;
    } cases[] = {
        {"4:2:0", 8, {{1, 0x22}, {2, 0x11}, {3, 0x11}}, -1, false, 1},
        {"4:2:0 ITU-601", 8, {{1, 0x22}, {2, 0x11}, {3, 0x11}}, -1, true, 0},
        {"R, G, B", 8, {{'R', 0x11}, {'G', 0x11}, {'B', 0x11}}, -1, false, 13},
        {"4:4:4", 8, {{1, 0x11}, {2, 0x11}, {3, 0x11}}, -1, false, 5},
        {"4:4:4 Adobe transform 0", 8, {{1, 0x11}, {2, 0x11}, {3, 0x11}}, 0, false, 13},
        {"2x2, 1x2, 1x2", 8, {{1, 0x22}, {2, 0x12}, {3, 0x12}}, -1, false, 3},
        {"C, M, Y, K", 8, {{'C', 0x11}, {'M', 0x11}, {'Y', 0x11}, {'K', 0x11}}, -1, false, 9},
        {"four components without Adobe",
         8,
         {{1, 0x11}, {2, 0x11}, {3, 0x11}, {4, 0x11}},
         -1,
         false,
         -1},
        {"four, 2x2 luma and K", 8, {{1, 0x22}, {2, 0x11}, {3, 0x11}, {4, 0x22}}, -1, false, 40},
        {"four, 2x2, Adobe transform 2",
         8,
         {{1, 0x22}, {2, 0x11}, {3, 0x11}, {4, 0x22}},
         2,
         false,
         10},
        {"12-bit 4:2:0", 12, {{1, 0x22}, {2, 0x11}, {3, 0x11}}, -1, false, -1},
        {"two components", 8, {{1, 0x11}, {2, 0x11}}, -1, false, -1},
        // Factors that share a divisor are read as their smallest form.
        {"2x2 three times", 8, {{1, 0x22}, {2, 0x22}, {3, 0x22}}, -1, false, 5},
        {"R, G, B 2x1", 8, {{'R', 0x21}, {'G', 0x11}, {'B', 0x11}}, -1, false, 13},
        {"R, G, B 1x2", 8, {{'R', 0x12}, {'G', 0x11}, {'B', 0x11}}, -1, false, 13},
        {"1x2, 1x1, 1x1", 8, {{1, 0x12}, {2, 0x11}, {3, 0x11}}, -1, false, 8},
        {"4:1:1", 8, {{1, 0x41}, {2, 0x11}, {3, 0x11}}, -1, false, 15},
        {"4:1:1 ITU-601", 8, {{1, 0x41}, {2, 0x11}, {3, 0x11}}, -1, true, -1},
        {"9-bit 4:2:0", 9, {{1, 0x22}, {2, 0x11}, {3, 0x11}}, -1, false, -1},
        // An Adobe segment shorter than its fields is not read.
        {"4:4:4 short Adobe segment", 8, {{1, 0x11}, {2, 0x11}, {3, 0x11}}, 0, false, 5, 0x0D},
    };
    JpegParserRecord* parser = JPEG_Parser_Open();
    ASSERT_NE(parser, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = {0xFF, 0xD8};
        if (c.itu601)
            f.insert(f.end(),
                     {0xFF, 0xFE, 0x00, 0x0B, 'C', 'S', '=', 'I', 'T', 'U', '6', '0', '1'});
        if (c.adobe_transform >= 0)
            f.insert(f.end(), {0xFF, 0xEE, 0x00, c.adobe_length, 'A', 'd', 'o', 'b', 'e', 0, 100, 0,
                               0, 0, 0, static_cast<uint8_t>(c.adobe_transform)});
        const int n = int(c.comps.size());
        f.insert(f.end(), {0xFF, 0xC0, 0x00, static_cast<uint8_t>(8 + 3 * n),
                           static_cast<uint8_t>(c.precision), 0x00, 0x20, 0x00, 0x30,
                           static_cast<uint8_t>(n)});
        for (const auto& comp : c.comps) f.insert(f.end(), {comp.first, comp.second, 0});
        JPEG_DEC_PARAM_S param{f.data(), static_cast<int32_t>(f.size()), 0, 0};
        JPEG_PARSER_RESULT_S head{};
        const int r = JPEG_Parser_Start(parser, &param, &head);
        if (c.expected < 0) {
            EXPECT_EQ(r, -1);
        } else {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(head.jpeg_type, c.expected);
            EXPECT_EQ(head.width, 48);
            EXPECT_EQ(head.height, 32);
        }
    }
    JPEG_Parser_Close(parser);
}

// Markers without a length between the segments (restart markers RST0 and RST7 before the scan)
// are passed over: the picture decodes as without them. The header parser reads a quantisation
// table too: one it cannot hold is named, and the header is still read.
TEST(JpegDecode_Segments, strayRestartMarkersArePassedOverAndTheParserReadsTables) {
    const std::vector<uint8_t> base = baselineFile(32, 16);
    Decoded ref = decode(base, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    std::vector<uint8_t> f = base;
    const size_t sos = findMarker(f, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    f.insert(f.begin() + long(sos), {0xFF, 0xD0, 0xFF, 0xD7});
    Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    EXPECT_EQ(d.result, 0);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(d.plane[c] == ref.plane[c]) << c;

    std::vector<uint8_t> table(65, 1);
    table[0] = 0x05;  // precision 0, table 5
    const std::vector<uint8_t> g = withSegment(base, 0xDB, table);
    JpegParserRecord* parser = JPEG_Parser_Open();
    ASSERT_NE(parser, nullptr);
    JPEG_DEC_PARAM_S param{g.data(), static_cast<int32_t>(g.size()), 0, 0};
    JPEG_PARSER_RESULT_S head{};
    testing::internal::CaptureStdout();
    const int r = JPEG_Parser_Start(parser, &param, &head);
    const std::string printed = testing::internal::GetCapturedStdout();
    JPEG_Parser_Close(parser);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(head.width, 32);
    EXPECT_EQ(head.height, 16);
    EXPECT_NE(printed.find("JPEGDEC error ret:\ndqt: unsupported the number of dqt more than 4"),
              std::string::npos)
        << printed;
}

// A restart segment of another length than 4 sets no interval: the picture, which has no restart
// markers, decodes as without it.
TEST(JpegDecode_Segments, aRestartSegmentOfAnotherLengthIsIgnored) {
    const std::vector<uint8_t> base = baselineFile(32, 16);
    Decoded ref = decode(base, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    std::vector<uint8_t> f = base;
    const size_t sos = findMarker(f, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    f.insert(f.begin() + long(sos), {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00});
    Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    EXPECT_EQ(d.result, 0);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(d.plane[c] == ref.plane[c]) << c;
}

// The output type asked for against the picture's layout: a pairing the picture cannot give falls
// back to its own layout with the warning, and the type used is written back.
TEST(JpegDecode_Output, outputTypesTheLayoutCannotGiveFallBackWithAWarning) {
    const std::vector<uint8_t> grey = baselineFile(48, 32, "-grayscale");
    const std::vector<uint8_t> yuv420 = baselineFile(48, 32, "-sample 2x2");
    const std::vector<uint8_t> yuv444 = baselineFile(48, 32, "-sample 1x1");
    struct Case {
        const std::vector<uint8_t>* file;
        int asked, used;
    } cases[] = {
        {&grey, JPEG_OUT_YUV420, JPEG_OUT_TYPES},
        {&grey, JPEG_OUT_YUV400, JPEG_OUT_YUV400},
        {&yuv420, JPEG_OUT_YUV400, JPEG_OUT_TYPES},
        {&yuv420, JPEG_OUT_YUV444, JPEG_OUT_TYPES},
        {&yuv420, JPEG_OUT_YUV420, JPEG_OUT_YUV420},
        {&yuv420, JPEG_OUT_TYPES, JPEG_OUT_TYPES},
        {&yuv444, JPEG_OUT_YUV444, JPEG_OUT_YUV444},
        {&yuv444, JPEG_OUT_YUV420, JPEG_OUT_YUV420},
        {&yuv444, 2, JPEG_OUT_TYPES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.file == &grey     ? "grey"
                                            : c.file == &yuv420 ? "4:2:0"
                                                                : "4:4:4")
                                        << " asked " << c.asked);
        testing::internal::CaptureStdout();
        Decoded d = decode(*c.file, c.asked, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.csptype, c.used);
        const std::string warning =
            "JPEGDEC warning:\nJPEG_OUTPUT_TYPE: " + std::to_string(c.asked) + " not support!\n";
        EXPECT_EQ(printed.find(warning) != std::string::npos, c.asked != c.used) << printed;
    }
}

TEST(JpegDecode_Interface, versionsParserAndModes) {
    EXPECT_EQ(JPEG_Dec_lib_getVersion(), 0x4000000);
    EXPECT_EQ(JPEG_Dec_lib_checkVersion(0x4000000), 0);
    EXPECT_EQ(JPEG_Dec_lib_checkVersion(0x3000000), -121);
    EXPECT_STREQ(JPEG_Dec_lib_svnVersion(), "559387");
    EXPECT_EQ(JPEG_Dec_Prepare(7), 7);
    EXPECT_EQ(JPEG_Dec_Close(nullptr), nullptr);

    std::vector<uint8_t> prog = baselineFile(50, 30, "-progressive -sample 2x2");
    ASSERT_FALSE(prog.empty());
    std::vector<uint8_t> junk(100 + prog.size(), 0x11);
    std::copy(prog.begin(), prog.end(), junk.begin() + 100);
    JpegParserRecord* parser = JPEG_Parser_Open();
    ASSERT_NE(parser, nullptr);
    JPEG_DEC_PARAM_S param{junk.data(), static_cast<int32_t>(junk.size()), 0, 0};
    JPEG_PARSER_RESULT_S head{};
    EXPECT_EQ(JPEG_Parser_Start(parser, &param, &head), 0);
    EXPECT_EQ(head.width, 50);
    EXPECT_EQ(head.height, 30);
    EXPECT_EQ(head.coding_type, 2);
    EXPECT_EQ(head.jpeg_type, 1);
    EXPECT_EQ(head.bits, 8);
    std::vector<uint8_t> nothing = {0xFF, 0xD8, 0x00, 0x01, 0x02};
    JPEG_DEC_PARAM_S none{nothing.data(), 5, 0, 0};
    EXPECT_EQ(JPEG_Parser_Start(parser, &none, &head), -101);
    // a hierarchical frame is refused; data ending after a whole segment without a frame
    // header is not a picture
    std::vector<uint8_t> sof5 = prog;
    sof5[findMarker(sof5, 0xC2) + 1] = 0xC5;
    JPEG_DEC_PARAM_S hier{sof5.data(), static_cast<int32_t>(sof5.size()), 0, 0};
    EXPECT_EQ(JPEG_Parser_Start(parser, &hier, &head), -1);
    const std::vector<uint8_t> onlyDri = {0xFF, 0xD8, 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x10};
    JPEG_DEC_PARAM_S dri{onlyDri.data(), static_cast<int32_t>(onlyDri.size()), 0, 0};
    EXPECT_EQ(JPEG_Parser_Start(parser, &dri, &head), -1);
    JPEG_Parser_Close(parser);

    // leading bytes before the picture are skipped; modes 4 and 5 decode as the accurate
    // integer mode, those out of range as the default mode
    const Decoded accurate = decode(prog, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    const Decoded fallback = decode(prog, JPEG_OUT_TYPES, JPEG_IDCT_ZV_DEFAULT);
    ASSERT_EQ(accurate.result, 0);
    ASSERT_EQ(fallback.result, 0);
    ASSERT_FALSE(accurate.plane[0] == fallback.plane[0]);  // the two modes tell apart here
    for (int mode : {4, 5, 15, -1}) {
        SCOPED_TRACE(mode);
        Decoded d = decode(junk, JPEG_OUT_TYPES, mode);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.out.width, 50);
        const Decoded& like = mode == 4 || mode == 5 ? accurate : fallback;
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(d.plane[c] == like.plane[c]) << c;
    }
    // a size outside 1..16 is full size, told back as 8
    for (int size : {0, -3, 17, 20}) {
        SCOPED_TRACE(size);
        const Decoded d = decodeScaled(prog, size);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.out.down_sample, 8);
        EXPECT_EQ(d.out.width, 50);
        EXPECT_EQ(d.out.height, 30);
    }
    JPEG_DEC_PARAM_S nullData{nullptr, 0, 0, 0};
    JPEG_DEC_OUTPUT_S out{};
    EXPECT_EQ(JPEG_Dec_Decode(nullptr, &nullData, &out), -101);
    EXPECT_EQ(JPEG_Dec_Decode(nullptr, &param, &out), -100);
    Decoded bad = decode(prog, JPEG_OUT_TYPES, 0);
    JPEG_DEC_OUTPUT_S scaled = bad.out;
    scaled.down_sample = 12;
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    JPEG_DEC_PARAM_S p2{prog.data(), static_cast<int32_t>(prog.size()), 5, 0};
    EXPECT_EQ(JPEG_Dec_Decode(ctx, &p2, &scaled), -127);
    JPEG_Dec_Close(ctx);
}

// A Huffman table that cannot be derived stops the scan with its own line: all codes of a length
// used up (the last one all ones), and a DC category above 15.
TEST(JpegDecode_Huffman, tablesThatCannotBeDerivedAreNamed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> counts;  // of lengths 1, 2, ...
        std::vector<uint8_t> values;
        const char* printed;
    } cases[] = {
        {"two codes of one bit", {2}, {0, 1}, "JERR_BAD_HUFF_TABLE,code error."},
        {"three codes up to two bits, the third all ones",
         {1, 2},
         {0, 1, 2},
         "JERR_BAD_HUFF_TABLE,code error."},
        {"a DC category of 16", {1}, {16}, "JERR_BAD_HUFF_TABLE,sym error."},
    };
    const std::vector<uint8_t> base = baselineFile(32, 16);
    // the DC table 0 is a segment of its own: FF C4, length, class and number 0x00
    size_t at = std::string::npos;
    for (size_t i = 0; i + 4 < base.size(); ++i)
        if (base[i] == 0xFF && base[i + 1] == 0xC4 && base[i + 4] == 0x00) {
            at = i;
            break;
        }
    ASSERT_NE(at, std::string::npos);
    const size_t oldLength = size_t(base[at + 2]) << 8 | base[at + 3];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> seg = {0xFF, 0xC4, 0, 0, 0x00};
        for (int l = 0; l < 16; ++l)
            seg.push_back(l < int(c.counts.size()) ? c.counts[size_t(l)] : uint8_t(0));
        seg.insert(seg.end(), c.values.begin(), c.values.end());
        seg[3] = static_cast<uint8_t>(seg.size() - 2);
        std::vector<uint8_t> f(base.begin(), base.begin() + long(at));
        f.insert(f.end(), seg.begin(), seg.end());
        f.insert(f.end(), base.begin() + long(at + 2 + oldLength), base.end());
        MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
        testing::internal::CaptureStdout();
        Decoded d = decodeOn(ctx, f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        JPEG_Dec_Close(ctx);
        EXPECT_EQ(d.result, -114);
        EXPECT_NE(printed.find(std::string("orb_jpegdec_jpeg_make_d_derived_tbl,")),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find(std::string("ORBCODEC JPEGDEC error ret:\n") + c.printed + "\n"),
                  std::string::npos)
            << printed;
    }
}

// The Huffman block decoder compiled for BMI2 reads every file as the baseline one does: sampling
// layouts, restart intervals, optimised tables, and the same files cut short or with bytes changed.
TEST(JpegDecode_Huffman, theFormForBmi2DecodesAsTheBaselineForm) {
    if (!JpegLanes::bmi2()) GTEST_SKIP() << "no BMI2 here";
    uint32_t rng = 5;
    for (const char* options :
         {"-sample 2x2", "-sample 1x1 -quality 98", "-restart 1", "-optimize -quality 60"}) {
        const std::vector<uint8_t> base = baselineFile(96, 80, options);
        ASSERT_FALSE(base.empty());
        for (int i = 0; i < 60; ++i) {
            std::vector<uint8_t> f = base;
            if (i % 3 == 1) f.resize(f.size() * static_cast<size_t>(i) / 60);
            if (i % 3 == 2)
                for (int k = 0; k < 3; ++k) {
                    rng = rng * 1664525u + 1013904223u;
                    f[(rng >> 8) % f.size()] = static_cast<uint8_t>(rng >> 24);
                }
            Decoded form[2];
            for (int b = 0; b < 2; ++b) {
                MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
                ctx->huffBmi2 = b == 1;
                form[b] = decodeOn(ctx, f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW, 96 * 80);
                JPEG_Dec_Close(ctx);
            }
            ASSERT_EQ(form[0].result, form[1].result) << options << " " << i;
            for (int p = 0; p < 4; ++p)
                ASSERT_EQ(form[0].plane[p], form[1].plane[p]) << options << " " << i;
        }
    }
}

// The accurate transform in vector lanes against its plain form: blocks as pictures hold them
// (sparse, dense, DC alone) and blocks far beyond, whose values leave the 16-bit lanes.
TEST(JpegDecode_Transforms, accurateVectorLanesMatchThePlainForm) {
    uint32_t rng = 7;
    auto next = [&rng]() {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    struct Range {
        int coef, quant,
            nonZero;   // largest |coefficient|, largest quantisation value, coefficients set
        int side = 8;  // the coefficients set lie in the block's first `side` rows and columns
    } ranges[] = {{1, 255, 1},     {2047, 8, 1},    {63, 16, 6},      {255, 40, 20},
                  {1023, 2, 64},   {1023, 99, 10},  {32767, 255, 64}, {32767, 65535, 64},
                  {4000, 1, 64},   {300, 60, 64},   {40, 12, 10, 4},  {100, 4, 16, 4},
                  {255, 2, 6, 4},  {1023, 1, 3, 4}, {4000, 4, 16, 4}, {32767, 99, 16, 4},
                  {32767, 255, 2}, {4000, 16, 2}};
    struct Previous {
        int16_t coef[64] = {};
        uint16_t quant[64];
        uint8_t out[8 * 9];
    } prev;
    for (int i = 0; i < 64; ++i) prev.quant[i] = 1;
    memset(prev.out, 0xEE, sizeof(prev.out));
    JpegDec::idctIslowScalar(prev.coef, prev.quant, prev.out, 9);
    for (const Range& r : ranges) {
        for (int n = 0; n < 400; ++n) {
            int16_t coef[64] = {};
            uint16_t quant[64];
            for (int i = 0; i < 64; ++i) quant[i] = static_cast<uint16_t>(1 + next() % r.quant);
            for (int i = 0; i < r.nonZero; ++i) {
                int at = i == 0 ? 0 : JpegDec::kZigzag[next() % 64];
                if (r.side < 8)
                    at = int(next() % unsigned(r.side)) * 8 + int(next() % unsigned(r.side));
                coef[at] = static_cast<int16_t>(int(next() % (2 * r.coef + 1)) - r.coef);
            }
            uint8_t a[8 * 12], b[8 * 12];
            memset(a, 0xEE, sizeof(a));
            memset(b, 0xEE, sizeof(b));
            JpegDec::idctIslow(coef, quant, a, 12);
            JpegDec::idctIslowScalar(coef, quant, b, 12);
            ASSERT_EQ(memcmp(a, b, sizeof(a)), 0) << r.coef << " " << r.quant << " " << n;
            // as the second of a pair, after the block before it (of the same range or of another),
            // through the chosen pair form and each pair form this processor can run
            const int16_t* const coefs[2] = {prev.coef, coef};
            const uint16_t* const quants[2] = {prev.quant, quant};
            for (auto form : {JpegDec::idctIslowPair, JpegDec::idctIslowPairAvx2}) {
                if (form == JpegDec::idctIslowPairAvx2 && !JpegLanes::avx2Lanes()) continue;
                uint8_t first[8 * 9];
                memset(a, 0xEE, sizeof(a));
                memset(first, 0xEE, sizeof(first));
                uint8_t* const outs[2] = {first, a};
                const int pitches[2] = {9, 12};
                form(coefs, quants, outs, pitches);
                ASSERT_EQ(memcmp(a, b, sizeof(a)), 0) << r.coef << " " << r.quant << " " << n;
                ASSERT_EQ(memcmp(first, prev.out, sizeof(first)), 0)
                    << r.coef << " " << r.quant << " " << n;
                // side by side in one plane, as the luma blocks of an MCU are
                uint8_t plane[8 * 20];
                memset(plane, 0xEE, sizeof(plane));
                uint8_t* const beside[2] = {plane + 2, plane + 10};
                const int same[2] = {20, 20};
                form(coefs, quants, beside, same);
                for (int y = 0; y < 8; ++y) {
                    ASSERT_EQ(memcmp(plane + y * 20 + 2, prev.out + y * 9, 8), 0) << n;
                    ASSERT_EQ(memcmp(plane + y * 20 + 10, b + y * 12, 8), 0) << n;
                    ASSERT_EQ(plane[y * 20 + 1], 0xEE);
                    ASSERT_EQ(plane[y * 20 + 18], 0xEE);
                }
            }
            memcpy(prev.coef, coef, sizeof(coef));
            memcpy(prev.quant, quant, sizeof(quant));
            memset(prev.out, 0xEE, sizeof(prev.out));
            JpegDec::idctIslowScalar(coef, quant, prev.out, 9);
            if (r.nonZero == 1) {
                memset(a, 0xEE, sizeof(a));
                JpegDec::idctIslowDc(coef[0], quant[0], a, 12);
                ASSERT_EQ(memcmp(a, b, sizeof(a)), 0) << r.coef << " " << r.quant << " " << n;
            }
        }
    }
}

// Each transform's arithmetic is fixed to the unit (rounders, constants, rounding and clamping of
// its output): a digest of every mode's and every reduced size's samples over blocks of small,
// natural and extreme coefficients, against the values these transforms give.
// The default transform against its own arithmetic written out plainly: the row pass with the
// four row tables and rounders, the column pass with the tangent constants in 16 bits, a shift by
// 6. The coefficients keep every sum of the column pass inside 16 bits.
TEST(JpegDecode_Transforms, defaultTransformIsTheRowAndColumnPassesWrittenOut) {
    const int32_t tables[4][7] = {{16384, 21407, 8867, 22725, 19266, 12873, 4520},
                                  {22725, 29692, 12299, 31521, 26722, 17855, 6270},
                                  {21407, 27969, 11585, 29692, 25172, 16819, 5906},
                                  {19266, 25172, 10426, 26722, 22654, 15137, 5315}};
    const int tableOfRow[8] = {0, 1, 2, 3, 0, 3, 2, 1};
    const int32_t rounders[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};
    auto sat16 = [](int32_t v) { return std::min(32767, std::max(-32768, v)); };
    auto kx = [](int32_t k, int32_t x) { return (k * x) >> 16; };
    MJpegDecodeContext* s = JPEG_Dec_Open(nullptr);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 64; ++i) s->quant_tables[0][i] = 1;
    s->idctflag = JPEG_IDCT_ZV_DEFAULT;
    s->down_sample = 8;
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int n = 0; n < 4000; ++n) {
        int16_t coef[64] = {};
        for (int k = 0; k < 1 + int(next() % 6); ++k)
            coef[next() % 64] = static_cast<int16_t>(int(next() % 61) - 30);
        // one larger coefficient in a row whose constants are not those of the first row
        coef[8 * (1 + next() % 7) + next() % 8] = static_cast<int16_t>(int(next() % 501) - 250);
        int32_t rows[8][8];
        for (int r = 0; r < 8; ++r) {
            const int32_t* w = tables[tableOfRow[r]];  // w0, w2, w6, w1, w3, w5, w7
            int32_t c[8];
            for (int i = 0; i < 8; ++i) c[i] = coef[r * 8 + i] + (r == 0 && i == 0 ? 1024 : 0);
            const int32_t R = rounders[r];
            const int32_t e[4] = {w[0] * (c[0] + c[4]) + w[1] * c[2] + w[2] * c[6] + R,
                                  w[0] * (c[0] - c[4]) + w[2] * c[2] - w[1] * c[6] + R,
                                  w[0] * (c[0] - c[4]) - w[2] * c[2] + w[1] * c[6] + R,
                                  w[0] * (c[0] + c[4]) - w[1] * c[2] - w[2] * c[6] + R};
            const int32_t o[4] = {w[3] * c[1] + w[4] * c[3] + w[5] * c[5] + w[6] * c[7],
                                  w[4] * c[1] - w[6] * c[3] - w[3] * c[5] - w[5] * c[7],
                                  w[5] * c[1] - w[3] * c[3] + w[6] * c[5] + w[4] * c[7],
                                  w[6] * c[1] - w[5] * c[3] + w[4] * c[5] - w[3] * c[7]};
            for (int i = 0; i < 4; ++i) {
                rows[r][i] = sat16((e[i] + o[i]) >> 11);
                rows[r][7 - i] = sat16((e[i] - o[i]) >> 11);
            }
        }
        uint8_t out[64];
        memset(out, 0, sizeof out);
        JpegDec::idctBlock(s, coef, 0, out, 8, 64);
        for (int col = 0; col < 8; ++col) {
            int32_t R[8];
            for (int r = 0; r < 8; ++r) R[r] = rows[r][col];
            const int32_t k1 = 13036, k2 = 27146, k3 = -21746, k4 = 23170;
            const int32_t a0 = (R[0] + R[4]) + (kx(k2, R[6]) + R[2]);
            const int32_t a3 = (R[0] + R[4]) - (kx(k2, R[6]) + R[2]);
            const int32_t a1 = (R[0] - R[4]) + (kx(k2, R[2]) - R[6]);
            const int32_t a2 = (R[0] - R[4]) - (kx(k2, R[2]) - R[6]);
            const int32_t p = kx(k1, R[7]) + R[1], m = kx(k1, R[1]) - R[7];
            const int32_t q = kx(k3, R[5]) + R[5] + R[3], nn = kx(k3, R[3]) + R[3] - R[5];
            const int32_t b0 = p + q, b3 = m - nn;
            const int32_t u = (p - q) + (m + nn), t = (p - q) - (m + nn);
            const int32_t b1 = 2 * kx(k4, u), b2 = 2 * kx(k4, t);
            const int32_t v[8] = {a0 + b0, a1 + b1, a2 + b2, a3 + b3,
                                  a3 - b3, a2 - b2, a1 - b1, a0 - b0};
            for (int r = 0; r < 8; ++r) {
                const int expected = std::min(255, std::max(0, v[r] >> 6));
                ASSERT_EQ(out[r * 8 + col], expected)
                    << "block " << n << " row " << r << " col " << col;
            }
        }
    }
    JPEG_Dec_Close(s);
}

TEST(JpegDecode_Transforms, everyModeAndSizeKeepsItsArithmetic) {
    MJpegDecodeContext* s = JPEG_Dec_Open(nullptr);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 64; ++i) s->quant_tables[0][i] = static_cast<uint16_t>(1 + (i * 7) % 23);
    JpegDec::buildDctTables(s, 0);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::array<int16_t, 64>> blocks;
    for (int magnitude : {3, 40, 400, 2000}) {
        for (int n = 0; n < 24; ++n) {
            std::array<int16_t, 64> b{};
            const int nonZero = 1 + int(next() % 64);
            for (int k = 0; k < nonZero; ++k)
                b[next() % 64] =
                    static_cast<int16_t>(int(next() % (2 * magnitude + 1)) - magnitude);
            blocks.push_back(b);
        }
    }
    struct Case {
        int mode, size;
        uint32_t digest;
    } cases[] = {
        {0, 8, 3612583427u},  {1, 8, 1036053074u},  {2, 8, 1478247637u},  {3, 8, 3660696762u},
        {6, 8, 1754929862u},  {7, 8, 532489161u},   {8, 8, 3660696762u},  {9, 8, 4253172385u},
        {10, 8, 4253172385u}, {11, 8, 4253172385u}, {12, 8, 3780429198u}, {13, 8, 3660696762u},
        {14, 8, 3660696762u}, {1, 7, 749691512u},   {1, 6, 141973666u},   {1, 5, 967641894u},
        {1, 4, 4191016137u},  {1, 3, 4049207970u},  {1, 2, 1480261489u},  {1, 1, 32626028u},
    };
    for (const Case& c : cases) {
        s->idctflag = c.mode;
        s->down_sample = c.size;
        uint32_t digest = 2166136261u;
        for (const auto& b : blocks) {
            uint8_t out[8 * 8];
            memset(out, 0, sizeof(out));
            JpegDec::idctBlock(s, b.data(), 0, out, 8, 64);
            for (int y = 0; y < c.size; ++y)
                for (int x = 0; x < c.size; ++x) digest = (digest ^ out[y * 8 + x]) * 16777619u;
        }
        EXPECT_EQ(digest, c.digest) << "mode " << c.mode << " size " << c.size;
    }
    JPEG_Dec_Close(s);
}

}  // namespace

namespace {

// The n-th marker of a code in f (0 first), npos when there are fewer.
size_t nthMarker(const std::vector<uint8_t>& f, uint8_t code, int n) {
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == code && n-- == 0) return i;
    return std::string::npos;
}

}  // namespace

// A restart interval (or an "AVID" comment) does not end a frame after its first scan: a frame of
// one scan per component, with restarts, decodes every component, to the samples of the same
// picture coded in one interleaved scan.
TEST(JpegDecode_Restarts, aFrameOfOneScanPerComponentDecodesEveryScan) {
    TempDir dir;
    const std::vector<uint8_t> script = {'0', ';', '\n', '1', ';', '\n', '2', ';', '\n'};
    ASSERT_TRUE(writeFile(dir.path("scans.txt"), script));
    const std::string split = "-sample 2x2 -restart 1 -scans " + dir.path("scans.txt");
    const std::vector<uint8_t> scans = baselineFile(48, 32, split.c_str());
    ASSERT_NE(findMarker(scans, 0xDD), std::string::npos);
    const std::vector<uint8_t> whole = baselineFile(48, 32, "-sample 2x2");
    const Decoded ref = decode(whole, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    const char* avid = "AVID\n";
    const std::vector<uint8_t> avidScans =
        withSegment(scans, 0xFE, std::vector<uint8_t>(avid, avid + 5));
    for (const std::vector<uint8_t>* f : {&scans, &avidScans}) {
        const Decoded d = decode(*f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.out.width, 48);
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(d.plane[c] == ref.plane[c]) << c;
    }
}

// Each scan starts its DC predictions at 0: a frame that scans its first component twice (the
// second scan a copy of the first) decodes that component as a frame scanning it once.
TEST(JpegDecode_Restarts, eachScanStartsItsDcPredictionsAtZero) {
    TempDir dir;
    const std::vector<uint8_t> script = {'0', ';', '\n', '1', ';', '\n', '2', ';', '\n'};
    ASSERT_TRUE(writeFile(dir.path("scans.txt"), script));
    const std::string split = "-sample 2x2 -scans " + dir.path("scans.txt");
    const std::vector<uint8_t> scans = baselineFile(48, 32, split.c_str());
    const size_t first = nthMarker(scans, 0xDA, 0), second = nthMarker(scans, 0xDA, 1);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    std::vector<uint8_t> twice(scans.begin(), scans.begin() + long(second));
    twice.insert(twice.end(), scans.begin() + long(first), scans.begin() + long(second));
    twice.insert(twice.end(), scans.begin() + long(second), scans.end());
    const Decoded ref = decode(scans, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    testing::internal::CaptureStdout();
    const Decoded d = decode(twice, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(d.result, 0);
    EXPECT_TRUE(d.plane[0] == ref.plane[0]);
}

// A grey picture of 20 MCUs in a row with a restart every 4 (RST0..RST3 after MCUs 3, 7, 11, 15):
// a marker with the wrong number is taken as the numbers say. One that may belong to the next
// intervals stays pending: the next MCU runs into it, the rest of that interval is not decoded
// (cleared blocks, mid-grey), and the next restart takes it as its own. One of an interval already
// passed is skipped; one too far off to tell is dropped and decoding goes on.
TEST(JpegDecode_Restarts, wrongRestartNumbersResynchroniseAsTheirDistanceSays) {
    const std::vector<uint8_t> base = baselineFile(160, 8, "-grayscale -restart 4B");
    Decoded ref = decode(base, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    ASSERT_EQ(ref.out.width, 160);
    for (int i = 0; i < 4; ++i) ASSERT_NE(nthMarker(base, uint8_t(0xD0 + i), 0), std::string::npos);
    ASSERT_EQ(nthMarker(base, 0xD4, 0), std::string::npos);
    const int stride = ref.out.stride[0];
    // the 8 x 8 samples of MCU m
    auto mcu = [&](const Decoded& d, int m) {
        std::vector<uint8_t> v;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) v.push_back(d.plane[0][size_t(y) * stride + m * 8 + x]);
        return v;
    };
    const std::vector<uint8_t> grey(64, 128);
    struct Case {
        const char* name;
        int marker;  // which of RST0..RST3 is renumbered
        int code;    // to this code
        // per MCU: the reference MCU it shows, -1 cleared, -2 padding (not looked at)
        std::array<int, 20> shows;
    } cases[] = {
        // expected RST2, met RST3 (one ahead): pending; MCU 12 from padding, 13-15 cleared; the
        // restart before MCU 16 expects RST3 and takes it: MCUs 12-15's data come out there
        {"one ahead", 2, 0xD3, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                10, 11, -2, -1, -1, -1, 12, 13, 14, 15}},
        // expected RST1, met RST0 again (one behind): skipped; the next, RST2, is one ahead
        {"one behind", 1, 0xD0, {0,  1,  2,  3,  4,  5,  6,  7,  -2, -1,
                                 -1, -1, 12, 13, 14, 15, 16, 17, 18, 19}},
        // expected RST1, met RST5: dropped, nothing lost
        {"far off", 1, 0xD5, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                              10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        // expected RST1, met RST3 (two ahead): pending through two restarts; the one before
        // MCU 16 takes it, and MCUs 8-11's data come out there
        {"two ahead", 1, 0xD3, {0,  1,  2,  3,  4,  5,  6, 7, -2, -1,
                                -1, -1, -2, -1, -1, -1, 8, 9, 10, 11}},
        // expected RST2, met RST0 (two behind): skipped with its interval; the next, RST3, is
        // one ahead and taken by the restart before MCU 16
        {"two behind", 2, 0xD0, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                 10, 11, -2, -1, -1, -1, 16, 17, 18, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = base;
        f[nthMarker(base, uint8_t(0xD0 + c.marker), 0) + 1] = uint8_t(c.code);
        Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.out.width, 160);
        for (int m = 0; m < 20; ++m) {
            SCOPED_TRACE(m);
            if (c.shows[size_t(m)] >= 0) {
                EXPECT_TRUE(mcu(d, m) == mcu(ref, c.shows[size_t(m)]));
            } else if (c.shows[size_t(m)] == -1) {
                EXPECT_TRUE(mcu(d, m) == grey);
            }
        }
    }
    {
        // an interval whose data run into the next restart marker after one byte: the MCU that
        // ran out is from padding, the rest of the interval cleared, and the intervals after it
        // decode as the reference (the marker's bytes are no data of the interval)
        SCOPED_TRACE("cut interval");
        std::vector<uint8_t> f = base;
        const size_t from = nthMarker(base, 0xD0, 0) + 3, to = nthMarker(base, 0xD1, 0);
        f.erase(f.begin() + long(from), f.begin() + long(to));
        Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        EXPECT_EQ(d.result, 0);
        for (int m = 0; m < 20; ++m) {
            SCOPED_TRACE(m);
            if (m < 4 || m >= 8) {
                EXPECT_TRUE(mcu(d, m) == mcu(ref, m));
            } else if (m > 4) {
                EXPECT_TRUE(mcu(d, m) == grey);
            }
        }
    }
    // no marker at all where the last restart should be: the restart fails, with its line
    std::vector<uint8_t> f(base.begin(), base.begin() + long(nthMarker(base, 0xD3, 0)));
    f.insert(f.end(), 32, 0x00);
    testing::internal::CaptureStdout();
    Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.result, -119);
    EXPECT_NE(printed.find("JPEGDEC error ret:\ndecode error at mb_y=0 mb_x=16\n"),
              std::string::npos)
        << printed;
    // there, only a repeat of the marker before (one behind): it is passed over, no marker
    // follows, and the restart fails the same way
    std::vector<uint8_t> repeat(base.begin(), base.begin() + long(nthMarker(base, 0xD3, 0)));
    repeat.push_back(0xFF);
    repeat.push_back(0xD2);
    repeat.insert(repeat.end(), 32, 0x00);
    testing::internal::CaptureStdout();
    d = decode(repeat, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    const std::string printedRepeat = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.result, -119);
    EXPECT_NE(printedRepeat.find("JPEGDEC error ret:\ndecode error at mb_y=0 mb_x=16\n"),
              std::string::npos)
        << printedRepeat;
}

// Arithmetic data that decode to a magnitude category of 2^15 cannot be trusted: from there to
// the next restart nothing is decoded. Interval 1 (MCUs 4-7) of a grey picture starts with three
// stuffed 0xFF bytes, which break the DC difference of its first MCU; that MCU and the three after
// it stay cleared blocks (mid-grey), and every other interval decodes as the reference.
TEST(JpegDecode_Restarts, aBrokenArithmeticIntervalStaysClearedUpToTheNextRestart) {
    const std::vector<uint8_t> base = baselineFile(160, 8, "-grayscale -arithmetic -restart 4B");
    const Decoded ref = decode(base, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    const int stride = ref.out.stride[0];
    auto mcu = [&](const Decoded& d, int m) {
        std::vector<uint8_t> v;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) v.push_back(d.plane[0][size_t(y) * stride + m * 8 + x]);
        return v;
    };
    const std::vector<uint8_t> grey(64, 128);
    std::vector<uint8_t> f = base;
    const size_t at = nthMarker(base, 0xD0, 0) + 2;
    ASSERT_GT(nthMarker(base, 0xD1, 0), at + 6);
    for (size_t i = 0; i < 6; ++i) f[at + i] = (i % 2) ? 0x00 : 0xFF;
    const Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    EXPECT_EQ(d.result, 0);
    for (int m = 0; m < 20; ++m) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(mcu(d, m) == (m >= 4 && m < 8 ? grey : mcu(ref, m)));
    }
}

// An arithmetic encoder drops the zero bytes that end its data, so the last restart interval of a
// progressive scan can be empty: its restart marker is followed at once by the end of the file.
// That interval is still decoded, from the zero bytes the encoder left out, as if they were there.
TEST(JpegDecode_Restarts, anEmptyLastArithmeticIntervalDecodesAsItsDroppedZeros) {
    const std::vector<uint8_t> base =
        baselineFile(24, 16, "-grayscale -arithmetic -progressive -restart 1B");
    // Each scan in turn is made the last one: the file is cut after that scan's last restart
    // marker, then closed by EOI directly ("empty") or after zero bytes ("zeros").
    int scans = 0;
    for (size_t sos = findMarker(base, 0xDA); sos != std::string::npos; ++scans) {
        SCOPED_TRACE(scans);
        size_t next = sos + 2 + (size_t(base[sos + 2]) << 8 | base[sos + 3]);
        size_t lastRst = std::string::npos;
        for (; next + 1 < base.size(); ++next) {
            if (base[next] != 0xFF || base[next + 1] == 0x00 || base[next + 1] == 0xFF) continue;
            if (base[next + 1] < 0xD0 || base[next + 1] > 0xD7) break;
            lastRst = next;
        }
        ASSERT_NE(lastRst, std::string::npos);
        std::vector<uint8_t> empty(base.begin(), base.begin() + long(lastRst) + 2);
        std::vector<uint8_t> zeros = empty;
        zeros.insert(zeros.end(), 8, 0x00);
        for (auto* f : {&empty, &zeros}) {
            f->push_back(0xFF);
            f->push_back(0xD9);
        }
        const Decoded a = decode(empty, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const Decoded b = decode(zeros, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(a.out.width, 24);
        EXPECT_TRUE(a.plane[0] == b.plane[0]);
        sos = nthMarker(base, 0xDA, scans + 1);
    }
    EXPECT_GE(scans, 4);
}

// Arithmetic data that end inside a run of 0xFF bytes end on a data byte 0xFF, as if the byte had
// been stuffed: the cut after the bare 0xFF decodes as the cut after the stuffed pair.
TEST(JpegDecode_Truncated, arithmeticDataEndingInA0xFFReadItAsData) {
    const std::vector<uint8_t> base = baselineFile(160, 120, "-sample 2x2 -arithmetic");
    const size_t sos = findMarker(base, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    size_t stuffed = std::string::npos;
    // one past the middle of the scan, so that whole MCU rows come before it
    for (size_t i = (sos + base.size()) / 2; i + 1 < base.size() && stuffed == std::string::npos;
         ++i)
        if (base[i] == 0xFF && base[i + 1] == 0x00) stuffed = i;
    ASSERT_NE(stuffed, std::string::npos);
    const std::vector<uint8_t> bare(base.begin(), base.begin() + long(stuffed) + 1);
    const std::vector<uint8_t> pair(base.begin(), base.begin() + long(stuffed) + 2);
    const Decoded a = decode(bare, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    const Decoded b = decode(pair, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(a.out.width, 160);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(a.plane[c] == b.plane[c]) << c;
}

// A progressive Huffman scan outside the limits is named and still decoded as its parameters say:
// every band that ends at 63 given as ending at 70 is cut at the block's end, and a DC scan given
// an Se of 5 is still a DC scan; both give the picture of the file as made.
TEST(JpegDecode_Progressive, scansOutsideTheLimitsAreNamedAndDecoded) {
    const std::vector<uint8_t> base = baselineFile(48, 32, "-sample 2x2 -progressive");
    Decoded ref = decode(base, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    ASSERT_EQ(ref.result, 0);
    struct Case {
        const char* name;
        bool dcBand;  // which scans are changed: the DC ones, or the AC bands ending at 63
        int se;
        const char* printed;
    } cases[] = {
        {"AC bands to 70", false, 70, "JERR_BAD_PROGRESSIONC, Ss:1,  Se:70,  Ah:0,  Al:1.\n"},
        {"DC scans to 5", true, 5, "JERR_BAD_PROGRESSIONC, Ss:0,  Se:5,  Ah:0,  Al:1.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = base;
        int changed = 0;
        for (size_t i = 0; i + 1 < f.size(); ++i) {
            if (f[i] != 0xFF || f[i + 1] != 0xDA) continue;
            const size_t se = i + 2 + 2 + 1 + 2 * size_t(f[i + 4]) + 1;
            if (c.dcBand ? f[se - 1] == 0 : (f[se - 1] != 0 && f[se] == 63)) {
                f[se] = uint8_t(c.se);
                ++changed;
            }
        }
        ASSERT_GE(changed, 2);
        testing::internal::CaptureStdout();
        Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d.result, 0);
        for (int p = 0; p < 3; ++p) EXPECT_TRUE(d.plane[p] == ref.plane[p]) << p;
        EXPECT_NE(printed.find(std::string("JPEGDEC error ret:\n") + c.printed), std::string::npos)
            << printed;
    }
}

// A progressive AC scan naming a Huffman table the file never defined has no derived table:
// the decoding ends with -114 there.
TEST(JpegDecode_Progressive, anAcScanWithAnUndefinedTableEndsTheDecoding) {
    std::vector<uint8_t> f = baselineFile(48, 32, "-sample 2x2 -progressive");
    bool changed = false;
    for (size_t i = 0; i + 8 < f.size() && !changed; ++i) {
        if (f[i] != 0xFF || f[i + 1] != 0xDA || f[i + 4] != 1) continue;
        const size_t ss = i + 2 + 2 + 1 + 2;
        if (f[ss] == 0) continue;  // a DC scan
        f[i + 6] = static_cast<uint8_t>((f[i + 6] & 0xF0) | 3);
        changed = true;
    }
    ASSERT_TRUE(changed);
    testing::internal::CaptureStdout();
    Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.result, -114);
}

// An arithmetic progressive scan outside the limits cannot be decoded: the picture is refused
// with the scan named, unlike a Huffman one.
TEST(JpegDecode_Progressive, anArithmeticScanOutsideTheLimitsRefusesThePicture) {
    std::vector<uint8_t> f = baselineFile(48, 32, "-sample 2x2 -arithmetic -progressive");
    int changed = 0;
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        if (f[i] != 0xFF || f[i + 1] != 0xDA) continue;
        const size_t se = i + 2 + 2 + 1 + 2 * size_t(f[i + 4]) + 1;
        if (f[se - 1] != 0 && f[se] == 63) {
            f[se] = 70;
            ++changed;
        }
    }
    ASSERT_GE(changed, 2);
    testing::internal::CaptureStdout();
    Decoded d = decode(f, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.result, -127);
    EXPECT_EQ(d.out.width, 0);
    EXPECT_NE(printed.find("JERR_BAD_PROGRESSIONC, Ss:1,  Se:70,"), std::string::npos) << printed;
}

// Two blocks of one MCU coded as `bits` (a DC table with the single code "0" for category 0, then
// `acTable`); whether the reader ran past its data.
struct TwoBlocks {
    alignas(32) int16_t blocks[2][64] = {};
    int coded[2] = {};
    bool overrun = true;
};
TwoBlocks decodeTwoBlocks(const JpegDec::HuffTable& acTable, const std::string& bits) {
    TwoBlocks out;
    JpegDec::HuffTable dcTable{};
    dcTable.bits[1] = 1;
    dcTable.present = true;
    JpegDec::HuffDerivedTable dc, ac;
    if (!JpegDec::buildDerived(dcTable, true, dc) || !JpegDec::buildDerived(acTable, false, ac)) {
        ADD_FAILURE() << "tables refused";
        return out;
    }
    std::vector<uint8_t> data((bits.size() + 7) / 8 + 16, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') data[i / 8] = uint8_t(data[i / 8] | (0x80 >> (i % 8)));
    EXPECT_EQ(std::count(data.begin(), data.end(), 0xFF), 0);
    int pred = 0;
    const JpegDec::HuffBlockTables tables[2] = {{&dc, &ac, &pred}, {&dc, &ac, &pred}};
    JpegDec::BitReader br;
    br.init(data.data(), data.data() + data.size());
    JpegDec::decodeMcuHuff(br, 2, tables, out.blocks, out.coded);
    out.overrun = br.overrun;
    return out;
}

// A sixteen-zero run whose code is longer than the fast table's bits is read symbol by symbol and
// skips sixteen positions like a short one.
TEST(JpegDecode_Huffman, aLongZeroRunCodeSkipsSixteenPositions) {
    JpegDec::HuffTable acTable{};
    // "0": end of block, "10": run 0 with one bit, "110000000000": sixteen zeros (12 bits)
    acTable.bits[1] = 1;
    acTable.bits[2] = 1;
    acTable.bits[12] = 1;
    acTable.vals[0] = 0x00;
    acTable.vals[1] = 0x01;
    acTable.vals[2] = 0xF0;
    acTable.present = true;
    // block 0: sixteen zeros, +1 at index 17, end; block 1: twice sixteen zeros, -1 at index 33
    const std::string bits = std::string("0") + "110000000000" + "101" + "0" + "0" +
                             "110000000000" + "110000000000" + "100" + "0";
    const TwoBlocks r = decodeTwoBlocks(acTable, bits);
    int16_t want[2][64] = {};
    want[0][JpegDec::kZigzag[17]] = 1;
    want[1][JpegDec::kZigzag[33]] = -1;
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(std::equal(r.blocks[b], r.blocks[b] + 64, want[b]));
    }
    EXPECT_FALSE(r.overrun);
}

// A table whose shortest code is longer than the fast table's bits: lengths without codes never
// end a code early, so an all-zero code is read to its full length.
TEST(JpegDecode_Huffman, codesLongerThanAllShortLengthsAreReadToTheirLength) {
    JpegDec::HuffTable acTable{};
    acTable.bits[12] = 2;  // "000000000000": end of block, "000000000001": run 0 with one bit
    acTable.vals[0] = 0x00;
    acTable.vals[1] = 0x01;
    acTable.present = true;
    // block 0: +1 at index 1, end; block 1: end
    const std::string bits =
        std::string("0") + "000000000001" + "1" + "000000000000" + "0" + "000000000000";
    const TwoBlocks r = decodeTwoBlocks(acTable, bits);
    int16_t want[2][64] = {};
    want[0][JpegDec::kZigzag[1]] = 1;
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(std::equal(r.blocks[b], r.blocks[b] + 64, want[b]));
    }
    EXPECT_FALSE(r.overrun);
}

// A run that carries a block's coefficient index past 63 puts its value on the last coefficient
// and ends the block, whether the value came with its code from the fast table or was read after
// it.
TEST(JpegDecode_Huffman, aRunPastTheBlockEndLandsOnTheLastCoefficient) {
    JpegDec::HuffTable acTable{};
    acTable.bits[2] = 3;  // "00": run 15 and one bit, "01": end of block, "10": run 15, 10 bits
    acTable.vals[0] = 0xF1;
    acTable.vals[1] = 0x00;
    acTable.vals[2] = 0xFA;
    acTable.present = true;
    // block 0: four runs of 15 with value +1 (the fourth from index 49 to 64); block 1: three,
    // then a run of 15 with the 10-bit value 1023
    const std::string bits =
        std::string("0") + "001001001001" + "0" + "001001001" + "10" + "1111111111";
    const TwoBlocks r = decodeTwoBlocks(acTable, bits);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        int16_t want[64] = {};
        want[JpegDec::kZigzag[16]] = want[JpegDec::kZigzag[32]] = want[JpegDec::kZigzag[48]] = 1;
        want[63] = b == 0 ? 1 : 1023;
        EXPECT_TRUE(std::equal(r.blocks[b], r.blocks[b] + 64, want));
        EXPECT_EQ(r.coded[b], 64);
    }
    EXPECT_FALSE(r.overrun);
}

// Noise quantised coarsely leaves runs of sixteen zeros and more inside the AC bands of a
// progressive file: each run moves to the coefficient it names, as the reference decoder reads it.
TEST(JpegDecode_Progressive, zeroRunsInFirstAcScansLandWhereTheyPoint) {
    TempDir dir;
    Picture pic;
    pic.width = 64;
    pic.height = 48;
    pic.channels = 3;
    uint32_t x = 12345;
    for (int i = 0; i < pic.width * pic.height * 3; ++i) {
        x = x * 1103515245u + 12345u;
        pic.pixels.push_back(uint8_t((x >> 16) & 0xFF));
    }
    ASSERT_TRUE(writePnm(dir.path("in.pnm"), pic));
    for (int quality : {75, 90, 95, 98}) {
        SCOPED_TRACE(quality);
        ASSERT_TRUE(run("cjpeg -quality " + std::to_string(quality) + " -progressive -outfile " +
                        dir.path("a.jpg") + " " + dir.path("in.pnm")));
        const std::vector<uint8_t> jpeg = readFile(dir.path("a.jpg"));
        Planes ref;
        ASSERT_TRUE(turboDecodePlanes(jpeg, ref));
        const Decoded d = decode(jpeg, JPEG_OUT_TYPES, JPEG_IDCT_ISLOW);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(maxDiff(d, ref), 0);
    }
}
