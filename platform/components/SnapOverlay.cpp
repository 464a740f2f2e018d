/*
 * Paints a snapshot's event data straight into the pixels of a YUV picture: rule lines and
 * regions, boxes of detected objects with labels, and free text items. A caller can pick the
 * record for one channel and sequence number out of a larger document with normalInfoOf, then hand
 * it to drawSnapOverlay. That function wraps the picture in a Painter and passes it to one helper
 * per kind of shape. The helpers check the JSON, scale its 8192-step grid to pixels and draw
 * through the Painter, where everything ends in single clipped pixel writes. Later drawing covers
 * earlier drawing, so the order of the calls decides what stays visible.
 */
#include "platform/components/SnapOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/components/JsonMember.h"
#include "platform/sdk/zvop_yuv.h"
#include "shared/base/TextConvert.h"
#include "shared/font/JpegFont.h"

namespace kv {
namespace platform {

namespace {

struct Colour {
    uint8_t y, u, v;
};

// BT.601 studio range, as the encoder's overlay colours are given in RGB.
Colour colourOf(int r, int g, int b) {
    // Clamping comes after the conversion because colours from JSON are not limited to 0..255
    // before they get here. White gives 16 + 0.859 * 255 = 235 for y and 128 for both u and v.
    auto clamp = [](double x) {
        return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(x))));
    };
    return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b),
            clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
            clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

const Colour kEdge = colourOf(0, 0, 0);      // outline of the texts
const Colour kBox = colourOf(255, 48, 48);   // event objects
const Colour kRule = colourOf(255, 214, 0);  // the rule's line or region

// Holds a copy of the picture's description, not of its pixels: the const methods still write to
// the caller's buffer, which must outlive the Painter.
class Painter {
public:
    explicit Painter(const YuvPicture& p) : m_p(p) {}

    int width() const { return m_p.width; }
    int height() const { return m_p.height; }

    // Pixels outside the picture are dropped here, so callers may pass coordinates that are partly
    // or wholly outside. Chroma is stored once per 2x2 pixels, so colouring one pixel also tints
    // its neighbours in that square.
    void put(int x, int y, Colour c) const {
        if (x < 0 || y < 0 || x >= m_p.width || y >= m_p.height) return;
        m_p.data[static_cast<size_t>(y) * m_p.stride + x] = c.y;
        uint8_t* chroma = m_p.data + static_cast<size_t>(m_p.stride) * m_p.height;
        const int cx = x / 2, cy = y / 2;
        if (m_p.format == ZVOP_YUV_FMT_I420) {
            // The U plane follows the luma plane and the V plane follows U, both with half the
            // stride. At 1920x1080 with stride 1920, U starts at byte 2073600 and V 518400 bytes
            // later.
            const size_t half = static_cast<size_t>(m_p.stride / 2);
            chroma[cy * half + cx] = c.u;
            chroma[half * (m_p.height / 2) + cy * half + cx] = c.v;
        } else {
            uint8_t* pair = chroma + static_cast<size_t>(cy) * m_p.stride + 2 * cx;
            // Any format other than I420 ends up in this interleaved branch, and any but NV21 is
            // written with U first.
            const bool vFirst = m_p.format == ZVOP_YUV_FMT_NV21;
            pair[vFirst ? 1 : 0] = c.u;
            pair[vFirst ? 0 : 1] = c.v;
        }
    }

    // The ranges are cut to the picture before looping, so a large block far outside costs no
    // pixel visits.
    void block(int x, int y, int w, int h, Colour c) const {
        for (int yy = std::max(0, y); yy < std::min(m_p.height, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(m_p.width, x + w); ++xx) put(xx, yy, c);
    }

    // A line of the given thickness (a square brush along Bresenham's steps).
    void line(int x0, int y0, int x1, int y1, int thick, Colour c) const {
        // dy is kept negative so that one error term serves both axes; when both tests below pass,
        // the step is diagonal. From (0,0) to (4,2) the brush visits (0,0), (1,1), (2,1), (3,2)
        // and (4,2).
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        // A line far outside the picture is cut at a bound of steps: the grid is 0..8191 anyway.
        for (int steps = 0; steps < 4 * (m_p.width + m_p.height) + 16; ++steps) {
            block(x0 - thick / 2, y0 - thick / 2, thick, thick, c);
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    // Draws GBK text with its top left at (x, y) at an integer scale: an outline first, then
    // the glyphs. Returns the width drawn.
    int text(int x, int y, const std::string& gbk, int scale, Colour c) const {
        const int edge = std::max(1, scale / 2);
        // The whole outline is drawn before any glyph; done letter by letter, the outline of one
        // letter would cover the edge of the letter before it.
        for (int pass = 0; pass < 2; ++pass) {
            int pen = x;
            for (size_t i = 0; i < gbk.size(); ++i) {
                const int byte = static_cast<uint8_t>(gbk[i]);
                const uint8_t* glyph;
                int columns;
                // A high byte with a successor is read as a two-byte code; a high byte at the very
                // end falls through to the single-byte font. columnsOf must split the text in the
                // same way, or alignment would use a wrong width.
                if (byte >= 0x80 && i + 1 < gbk.size()) {
                    glyph = jpegenc_wide_glyph(byte, static_cast<uint8_t>(gbk[++i]));
                    columns = 16;
                } else {
                    glyph = jpegenc_ascii_glyph(byte);
                    columns = 8;
                }
                if (glyph != nullptr) {
                    for (int row = 0; row < 16; ++row)
                        for (int col = 0; col < columns; ++col) {
                            // A glyph is stored in strips eight columns wide, 16 bytes each, with
                            // the leftmost pixel in the top bit. Column 10 of row 3 is byte 16 + 3
                            // = 19, mask 0x20.
                            const uint8_t bits = glyph[(col / 8) * 16 + row];
                            if (!(bits & (0x80 >> (col % 8)))) continue;
                            const int px = pen + col * scale, py = y + row * scale;
                            if (pass == 0)
                                block(px - edge, py - edge, scale + 2 * edge, scale + 2 * edge,
                                      kEdge);
                            else
                                block(px, py, scale, scale, c);
                        }
                }
                // The pen moves on even when the font has no glyph, which leaves a gap and keeps
                // the width equal to columnsOf times the scale.
                pen += columns * scale;
            }
            if (pass == 1) return pen - x;
        }
        return 0;
    }

private:
    YuvPicture m_p;
};

// Text width in font columns (8 for a byte, 16 for a two-byte code).
int columnsOf(const std::string& gbk) {
    int n = 0;
    for (size_t i = 0; i < gbk.size(); ++i) {
        if (static_cast<uint8_t>(gbk[i]) >= 0x80 && i + 1 < gbk.size()) {
            ++i;
            n += 16;
        } else {
            n += 8;
        }
    }
    return n;
}

// Reads the first n numbers of an array, ignoring further ones and cutting fractions towards zero.
// On false, out may be partly filled.
bool intsOf(const Json::Value& v, int* out, Json::ArrayIndex n) {
    if (!v.isArray() || v.size() < n) return false;
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        if (!v[i].isNumeric()) return false;
        const double d = v[i].asDouble();
        // Written as a negated range test so that NaN is refused too; the range also keeps the
        // cast to int and the later scaling within bounds.
        if (!(d >= -8192.0 && d <= 16384.0)) return false;
        out[i] = static_cast<int>(d);
    }
    return true;
}

// Grid 4096 on a 1920 wide picture is pixel 960, and 8191 is 1919, the last column.
int toX(const Painter& p, int grid) {
    return static_cast<int>(static_cast<long>(grid) * p.width() / 8192);
}
int toY(const Painter& p, int grid) {
    return static_cast<int>(static_cast<long>(grid) * p.height() / 8192);
}

// The points of a line or region [[x, y], ...] in pixels; false when it is not one.
bool pointsOf(const Painter& p, const Json::Value& v, std::vector<std::pair<int, int>>& out) {
    out.clear();
    if (!v.isArray() || v.size() < 2 || v.size() > 64) return false;
    for (const Json::Value& point : v) {
        int xy[2];
        if (!intsOf(point, xy, 2)) return false;
        out.emplace_back(toX(p, xy[0]), toY(p, xy[1]));
    }
    return true;
}

// Scales with the shorter side: 4 pixels at 1920x1080, and never below 2.
int thicknessOf(const Painter& p) {
    return std::max(2, std::min(p.width(), p.height()) / 240);
}

// One overlay text item: its lines from the top left of "Rect", aligned inside its width by
// "TextAlign" (0 left, 1 centre, 2 right) and kept inside the picture.
bool drawTextItem(const Painter& p, const Json::Value& item) {
    int rect[4];
    if (!intsOf(memberOf(item, "Rect"), rect, 4)) return false;
    std::vector<std::string> lines;
    Json::Value texts = memberOf(item, "Text");
    if (texts.isString()) {  // one text alone
        Json::Value one(Json::arrayValue);
        one.append(texts);
        texts = one;
    }
    for (const Json::Value& text : texts) {
        if (!text.isString()) continue;
        const std::string gbk = utf8ToGbk(text.asString());
        size_t start = 0;
        for (;;) {
            const size_t end = gbk.find('\n', start);
            lines.push_back(
                gbk.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return false;
    const Json::Value& size = memberOf(item, "FontSize");
    const int fontSize = size.isNumeric() ? static_cast<int>(size.asDouble()) : 16;
    // Rounds to the nearest multiple of the 16-pixel font: size 23 gives scale 1, size 24 gives 2.
    const int scale = std::max(1, std::min(8, (fontSize + 8) / 16));
    Colour colour = colourOf(255, 255, 255);
    int rgb[3];
    if (intsOf(memberOf(item, "FrontColor"), rgb, 3)) colour = colourOf(rgb[0], rgb[1], rgb[2]);
    const Json::Value& alignValue = memberOf(item, "TextAlign");
    const int align = alignValue.isInt() ? alignValue.asInt() : 0;

    // "MarginAdaptEnable" keeps the text off the picture's edges.
    const Json::Value& adapt = memberOf(item, "MarginAdaptEnable");
    const int margin = adapt.isBool() && adapt.asBool() ? std::max(2, p.width() / 128) : 0;
    const int lineHeight = 16 * scale, x1 = toX(p, rect[0]), x2 = toX(p, rect[2]);
    int top = toY(p, rect[1]);
    // The upper limit is applied first and the margin last, so text taller than the picture keeps
    // its first lines and loses the bottom ones. Three lines at scale 2 on 1080 rows without a
    // margin start at row 984 at the latest.
    top = std::max(
        margin, std::min(top, p.height() - margin - lineHeight * static_cast<int>(lines.size())));
    for (size_t i = 0; i < lines.size(); ++i) {
        const int w = columnsOf(lines[i]) * scale;
        // Centring 160 pixels of text between 100 and 500 starts it at 220. Text wider than the
        // rectangle sticks out of it, and the next step then favours the left edge.
        int x = align == 1 ? x1 + (x2 - x1 - w) / 2 : align == 2 ? x2 - w : x1;
        x = std::max(margin, std::min(x, p.width() - margin - w));
        p.text(x, top + static_cast<int>(i) * lineHeight, lines[i], scale, colour);
    }
    return true;
}

// An object's box with its type and id above it (inside the picture).
bool drawObject(const Painter& p, const Json::Value& object) {
    int box[4];
    if (!intsOf(memberOf(object, "BoundingBox"), box, 4) || box[0] >= box[2] || box[1] >= box[3])
        return false;
    const int t = thicknessOf(p);
    const int x1 = toX(p, box[0]), y1 = toY(p, box[1]), x2 = toX(p, box[2]), y2 = toY(p, box[3]);
    p.line(x1, y1, x2, y1, t, kBox);
    p.line(x2, y1, x2, y2, t, kBox);
    p.line(x2, y2, x1, y2, t, kBox);
    p.line(x1, y2, x1, y1, t, kBox);
    std::string label;
    const Json::Value& type = memberOf(object, "ObjectType");
    if (type.isString()) label = type.asString();
    const Json::Value& id = memberOf(object, "ObjectID");
    if (id.isIntegral()) label += (label.empty() ? "" : " ") + std::to_string(id.asLargestInt());
    if (!label.empty()) {
        const int scale = std::max(1, p.height() / 540);
        const std::string gbk = utf8ToGbk(label);
        int y = y1 - t - 16 * scale;
        // With no room above the box the label goes below it. At 1080 rows the label needs 32 rows
        // plus a line thickness of 4, so a box starting above row 36 is labelled underneath.
        if (y < 0) y = y2 + t;
        const int x = std::max(0, std::min(x1, p.width() - columnsOf(gbk) * scale));
        p.text(x, y, gbk, scale, kBox);
    }
    return true;
}

// Returns 0 to 2, one for each shape drawn. The line stays open, while the region is closed by
// joining its last point to the first and needs at least three points.
int drawRule(const Painter& p, const Json::Value& data) {
    int drawn = 0;
    std::vector<std::pair<int, int>> points;
    const int t = thicknessOf(p);
    if (pointsOf(p, memberOf(data, "DetectLine"), points)) {
        for (size_t i = 1; i < points.size(); ++i)
            p.line(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second, t,
                   kRule);
        ++drawn;
    }
    if (pointsOf(p, memberOf(data, "DetectRegion"), points) && points.size() >= 3) {
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            p.line(a.first, a.second, b.first, b.second, t, kRule);
        }
        ++drawn;
    }
    return drawn;
}

}  // namespace

// Returns how many shapes, boxes and text items were drawn, counting those whose pixels were
// clipped away. Malformed entries are skipped without stopping the rest, and an unusable picture
// gives 0.
int drawSnapOverlay(const Json::Value& normalInfo, const YuvPicture& picture) {
    if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0 ||
        picture.stride < picture.width)
        return 0;
    const Painter p(picture);
    int drawn = 0;
    const Json::Value& events = memberOf(memberOf(normalInfo, "Event"), "Events");
    if (events.isArray()) {
        // The rule's shapes go under the boxes, the boxes under the texts.
        for (const Json::Value& event : events) drawn += drawRule(p, memberOf(event, "Data"));
        for (const Json::Value& event : events) {
            const Json::Value& data = memberOf(event, "Data");
            if (drawObject(p, memberOf(data, "Object"))) ++drawn;
            const Json::Value& objects = memberOf(data, "Objects");
            if (objects.isArray())
                for (const Json::Value& object : objects)
                    if (drawObject(p, object)) ++drawn;
        }
    }
    const Json::Value& osd = memberOf(normalInfo, "Osd");
    if (osd.isArray())
        for (const Json::Value& item : osd)
            if (drawTextItem(p, item)) ++drawn;
    return drawn;
}

// Accepts the document itself or an array, of which only the first element is searched. The first
// entry matching both numbers wins. The result points to an existing entry, not a copy, so doc
// must stay alive and unchanged while it is used; nullptr means no match.
const Json::Value* normalInfoOf(const Json::Value& doc, int channel, uint32_t sequence) {
    const Json::Value& element = doc.isArray() && !doc.empty() ? doc[0] : doc;
    const Json::Value& infos = memberOf(element, "NormalInfo");
    if (!infos.isArray()) return nullptr;
    for (const Json::Value& info : infos) {
        const Json::Value& c = memberOf(info, "Channel");
        const Json::Value& s = memberOf(info, "Sequence");
        // The types are tested before converting, so an entry with a missing or negative sequence
        // is passed over.
        if (c.isInt() && c.asInt() == channel && s.isUInt() && s.asUInt() == sequence) return &info;
    }
    return nullptr;
}

}  // namespace platform
}  // namespace kv
