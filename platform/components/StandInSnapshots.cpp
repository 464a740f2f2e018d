// The pictures of the stand-in snapshot service: the platform encodes the frame that a snapshot
// document names ("SnapEncodeInfo"[i]."Channel" and ."Sequence") while the video input still
// holds it, the whole picture or the cut-out of "Rect" (0..8191 over the picture). Into a whole
// picture it draws the overlay of the document's "NormalInfo" element of that frame, as the
// camera's encoder does.
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/components/JsonMember.h"
#include "platform/components/SnapOverlay.h"
#include "platform/components/StandInServices.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"

namespace kv {
namespace platform {

namespace {

struct Region {
    int x, y, w, h;
};

// The pixels of a "Rect" [x1, y1, x2, y2] on the 0..8191 grid, on even positions; false for a
// rectangle without area or outside the grid.
bool regionOf(const Json::Value& rect, int width, int height, Region& out) {
    if (!rect.isArray() || rect.size() != 4) return false;
    int v[4];
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        if (!rect[i].isIntegral() || !rect[i].isInt() || rect[i].asInt() < 0 ||
            rect[i].asInt() > 8191)
            return false;
        v[i] = rect[i].asInt();
    }
    if (v[0] >= v[2] || v[1] >= v[3]) return false;
    int x1 = static_cast<int>(static_cast<long>(v[0]) * width / 8192) & ~1;
    int y1 = static_cast<int>(static_cast<long>(v[1]) * height / 8192) & ~1;
    int x2 = std::min(width, (static_cast<int>(static_cast<long>(v[2]) * width / 8192) + 2) & ~1);
    int y2 = std::min(height, (static_cast<int>(static_cast<long>(v[3]) * height / 8192) + 2) & ~1);
    if (x2 - x1 < 2 || y2 - y1 < 2) return false;
    out = {x1, y1, x2 - x1, y2 - y1};
    return true;
}

// Pictures have widths of whole 16-pixel blocks: the region grows to the right (or left at the
// border) inside the frame, and a frame narrower than that is padded by its last column. The
// platform encodes with libjpeg-turbo (4:2:0, quality 90), not with the program's encoder.
std::vector<uint8_t> encodeRegion(const uint8_t* frame, const ZVOP_SCENE_FRAME_INFO& info,
                                  Region r) {
    const int fw = info.width, fh = info.height, stride = info.stride;
    int padded = (r.w + 15) & ~15;
    if (padded <= fw) {
        if (r.x + padded > fw) r.x = fw - padded;
        r.w = padded;
    }
    // An odd height still has a chroma row for its last line.
    const int cw = padded / 2, ch = (r.h + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(padded) * r.h);
    std::vector<uint8_t> u(static_cast<size_t>(cw) * ch), v(u.size());
    const uint8_t* chroma = frame + static_cast<size_t>(stride) * fh;
    for (int row = 0; row < r.h; ++row) {
        const uint8_t* src = frame + static_cast<size_t>(r.y + row) * stride;
        for (int col = 0; col < padded; ++col)
            y[static_cast<size_t>(row) * padded + col] = src[std::min(r.x + col, fw - 1)];
    }
    for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col) {
            int sx = std::min((r.x / 2) + col, fw / 2 - 1);
            int sy = std::min(r.y / 2 + row, fh / 2 - 1);
            size_t at = static_cast<size_t>(row) * cw + col;
            if (info.format == ZVOP_YUV_FMT_I420) {
                size_t q = static_cast<size_t>(stride / 2) * (fh / 2);
                u[at] = chroma[static_cast<size_t>(sy) * (stride / 2) + sx];
                v[at] = chroma[q + static_cast<size_t>(sy) * (stride / 2) + sx];
            } else {
                const uint8_t* pair = chroma + static_cast<size_t>(sy) * stride + 2 * sx;
                bool vFirst = info.format == ZVOP_YUV_FMT_NV21;
                u[at] = pair[vFirst ? 1 : 0];
                v[at] = pair[vFirst ? 0 : 1];
            }
        }
    tjhandle encoder = tjInitCompress();
    if (encoder == nullptr) return {};
    const unsigned char* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {padded, cw, cw};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    if (tjCompressFromYUVPlanes(encoder, planes, padded, strides, r.h, TJSAMP_420, &jpeg, &size, 90,
                                0) == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return out;
}

}  // namespace

SnapOverlayOptions snapOverlayOptions(const Json::Value& scenario) {
    SnapOverlayOptions options;
    const Json::Value& settings = memberOf(scenario, "snapOverlay");
    const Json::Value& draw = memberOf(settings, "draw");
    const Json::Value& clean = memberOf(settings, "clean");
    if (draw.isBool()) options.draw = draw.asBool();
    if (clean.isBool()) options.clean = clean.asBool();
    return options;
}

std::vector<HeldPicture> encodeHeldPictures(const Json::Value& doc,
                                            const SnapOverlayOptions& options) {
    std::vector<HeldPicture> pictures;
    const Json::Value& element = doc.isArray() && !doc.empty() ? doc[0] : doc;
    const Json::Value& list = memberOf(element, "SnapEncodeInfo");
    if (!list.isArray()) return pictures;
    std::vector<uint8_t> frame;
    for (const Json::Value& info : list) {
        HeldPicture picture;
        const Json::Value& channel = memberOf(info, "Channel");
        const Json::Value& sequence = memberOf(info, "Sequence");
        picture.channel = channel.isInt() ? channel.asInt() : -1;
        picture.sequence = sequence.isUInt() ? sequence.asUInt() : 0;
        ZVOP_SCENE_FRAME_INFO held{};
        int bytes = picture.channel >= 0 && picture.sequence != 0
                        ? ZVOP_SCENE_lendFrame(picture.channel, picture.sequence, nullptr, 0, &held)
                        : -1;
        if (bytes > 0) {
            frame.resize(static_cast<size_t>(bytes));
            // Released between the two calls: nothing is lent, never another frame.
            bytes = ZVOP_SCENE_lendFrame(picture.channel, picture.sequence, frame.data(),
                                         static_cast<uint32_t>(frame.size()), &held);
        }
        if (bytes <= 0) {
            picture.reason = "frame not held";
        } else {
            Region r{0, 0, held.width, held.height};
            const Json::Value& rect = memberOf(info, "Rect");
            bool whole = rect.isNull() || (rect.isArray() && rect.empty());
            if (!whole && !regionOf(rect, held.width, held.height, r)) {
                picture.reason = "bad Rect";
            } else {
                const Json::Value* info = whole && options.draw
                                              ? normalInfoOf(doc, picture.channel, picture.sequence)
                                              : nullptr;
                if (info != nullptr) {
                    if (options.clean) picture.clean = encodeRegion(frame.data(), held, r);
                    picture.overlayItems =
                        drawSnapOverlay(*info, YuvPicture{frame.data(), held.width, held.height,
                                                          held.stride, held.format});
                }
                picture.jpeg = encodeRegion(frame.data(), held, r);
                if (picture.jpeg.empty()) picture.reason = "encoder failed";
            }
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

}  // namespace platform
}  // namespace kv
