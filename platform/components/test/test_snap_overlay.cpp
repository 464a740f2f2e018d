// The overlay that the stand-in snapshot service draws into scene pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/components/EventLog.h"
#include "platform/components/SnapOverlay.h"
#include "platform/sdk/zvop_yuv.h"
#include "shared/base/JsonParse.h"

using kv::platform::YuvPicture;

namespace {

// A flat grey 4:2:0 picture whose rows are longer than its width.
struct Picture {
    Picture(int w, int h, int format) : bytes(static_cast<size_t>(w + 16) * h * 3 / 2, 128) {
        yuv = YuvPicture{bytes.data(), w, h, w + 16, format};
    }
    uint8_t luma(int x, int y) const { return bytes[static_cast<size_t>(y) * yuv.stride + x]; }
    // (Cb, Cr) of the pixel.
    std::pair<int, int> chroma(int x, int y) const {
        const uint8_t* c = bytes.data() + static_cast<size_t>(yuv.stride) * yuv.height;
        if (yuv.format == ZVOP_YUV_FMT_I420) {
            const size_t half = static_cast<size_t>(yuv.stride / 2), at = (y / 2) * half + x / 2;
            return {c[at], c[half * (yuv.height / 2) + at]};
        }
        const uint8_t* pair = c + static_cast<size_t>(y / 2) * yuv.stride + (x & ~1);
        return yuv.format == ZVOP_YUV_FMT_NV21 ? std::make_pair(int(pair[1]), int(pair[0]))
                                               : std::make_pair(int(pair[0]), int(pair[1]));
    }
    std::vector<uint8_t> bytes;
    YuvPicture yuv;
};

Json::Value parse(const char* text) {
    Json::Value v;
    EXPECT_TRUE(Zorvan::Infra::parseJson(text, v, nullptr)) << text;
    return v;
}

// 320 x 180: grid x 4096 is pixel 160, grid y 4096 pixel 90.
const char* const kInfo = R"({"Channel": 0, "Sequence": 9,
  "Osd": [{"Rect": [4096, 0, 8191, 400], "Text": ["AB|"], "FrontColor": [255, 255, 255, 0],
           "FontSize": 15, "TextAlign": 0},
          {"Rect": [0, 0, 1, 1]},
          {"Text": ["no place"]}],
  "Event": {"Events": [
    {"Data": {"DetectLine": [[4096, 500], [4096, 7700]],
              "Object": {"BoundingBox": [1024, 2048, 3072, 6144], "ObjectType": "Human", "ObjectID": 2}}},
    {"Data": {"DetectRegion": [[5120, 1024], [7168, 1024], [7168, 7168]],
              "Objects": [{"BoundingBox": [9, 9, 9, 9]}, {"BoundingBox": "box"}]}}]}})";

}  // namespace

TEST(SnapOverlay_Draw, itemsLandWhereTheDocumentPlacesThem) {
    for (int format : {ZVOP_YUV_FMT_NV12, ZVOP_YUV_FMT_NV21, ZVOP_YUV_FMT_I420}) {
        SCOPED_TRACE(format);
        Picture p(320, 180, format);
        // The line, the region, one box and one text; the others are not well formed.
        EXPECT_EQ(kv::platform::drawSnapOverlay(parse(kInfo), p.yuv), 4);

        // The tripwire at x 160 in the rule's yellow (blue difference below grey).
        EXPECT_NE(p.luma(160, 90), 128);
        EXPECT_LT(p.chroma(160, 90).first, 110);
        // The box's left edge at x 40, from y 45 to 135, in red (red difference above grey).
        EXPECT_NE(p.luma(40, 100), 128);
        EXPECT_GT(p.chroma(40, 100).second, 160);
        EXPECT_EQ(p.luma(60, 100), 128);  // inside the box nothing is drawn
        // The region's top edge at y 22 between x 200 and 280.
        EXPECT_NE(p.luma(240, 22), 128);
        // The text "AB" at (160, 0) kept off the edge: white glyphs with a black outline.
        int white = 0, black = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 160; x < 190; ++x) {
                white += p.luma(x, y) > 200;
                black += p.luma(x, y) < 40;
            }
        EXPECT_GT(white, 20);
        EXPECT_GT(black, 20);
        // Far from everything the picture is as it was.
        EXPECT_EQ(p.luma(300, 170), 128);
        EXPECT_EQ(p.chroma(300, 170), std::make_pair(128, 128));
        // Nothing is written into the rows' padding.
        for (int y = 0; y < 180; ++y)
            for (int x = 320; x < 336; ++x) ASSERT_EQ(p.luma(x, y), 128) << x << "," << y;
    }
}

TEST(SnapOverlay_Draw, shapesOutsideThePictureAreCutAndOddDocumentsDrawNothing) {
    Picture p(64, 36, ZVOP_YUV_FMT_NV12);
    Json::Value info = parse(R"({"Event": {"Events": [{"Data": {
        "DetectLine": [[-8000, -8000], [16000, 16000]],
        "Object": {"BoundingBox": [-100, -100, 9000, 9000], "ObjectType": "Vehicle"}}}]},
        "Osd": [{"Rect": [8000, 8000, 8191, 8191], "Text": "a long text that does not fit"}]})");
    EXPECT_EQ(kv::platform::drawSnapOverlay(info, p.yuv), 3);
    for (const char* odd : {"null", "[]", "7", R"({"Osd": 3, "Event": []})",
                            R"({"Event": {"Events": [{"Data": {"DetectLine": [[1, 2]]}}]}})"}) {
        Picture q(64, 36, ZVOP_YUV_FMT_NV12);
        EXPECT_EQ(kv::platform::drawSnapOverlay(parse(odd), q.yuv), 0) << odd;
        EXPECT_EQ(q.bytes, Picture(64, 36, ZVOP_YUV_FMT_NV12).bytes) << odd;
    }
}

TEST(SnapOverlay_Document, theElementOfTheFrameIsFound) {
    Json::Value doc = parse(R"([{"NormalInfo": [{"Channel": 1, "Sequence": 9},
                                                {"Channel": 0, "Sequence": 9, "Mark": "this"}]}])");
    const Json::Value* info = kv::platform::normalInfoOf(doc, 0, 9);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ((*info)["Mark"].asString(), "this");
    EXPECT_EQ(kv::platform::normalInfoOf(doc, 0, 10), nullptr);
    EXPECT_EQ(kv::platform::normalInfoOf(parse("{}"), 0, 9), nullptr);
}

TEST(SnapOverlay_EventLog, oneInformationLinePerEvent) {
    Json::Value doc = parse(R"([{"NormalInfo": [{"Channel": 0, "Event": {"Events": [
        {"Code": "CrossLineDetection", "Action": "Start", "Data": {"Name": "tripwire",
         "Direction": "RightToLeft", "FrameSequence": 110, "Object": {"ObjectType": "Human", "ObjectID": 2}}},
        {"Code": "CrossRegionDetection", "Action": "Start", "Data": {"Name": "zone"}}]}}]}])");
    testing::internal::CaptureStdout();
    kv::platform::logSnapshotEvents(doc, "snap_1_0.jpg");
    kv::platform::logNotifiedEvents(1,
                                    parse(R"({"Event": [{"Code": "LeftDetection", "Action": "Stop",
        "Data": {"Name": "bag", "FrameSequence": 7}}]})"));
    kv::platform::logSnapshotEvents(parse(R"([{"NormalInfo": 3}])"), "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" info Platform "), std::string::npos) << out;
    EXPECT_NE(
        out.find("]event CrossLineDetection Start: rule \"tripwire\", RightToLeft, object Human 2, "
                 "frame 110, channel 0, snap_1_0.jpg\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find(
            "]event CrossRegionDetection Start: rule \"zone\", object none, frame -, channel 0, "
            "snap_1_0.jpg\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("]event LeftDetection Stop: rule \"bag\", object none, frame 7, channel 1\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
}
