/*
 * Translates overlay settings and event boxes into the JSON that a picture request carries.
 * fillRoadDamageOsd writes text blocks at fixed indexes and leaves the place of the event text to
 * placeEventBlock. fillCoorModifyInEvent pairs each box or centre it finds with the paths in the
 * event document that should receive the adjusted coordinates. The functions keep no state between
 * calls apart from constant empty values, and both need the snapshot size, since fonts and boxes
 * depend on it.
 */
#include "app/business/roadDamage/RoadDamageOsd.h"

#include "app/analyser/FrameworkLog.h"
#include "app/business/normal/IntelliNormalSnap.h"
#include "app/business/overlay/OSDManager.h"
#include "app/business/traffic/RedundantInfo.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Reads one coordinate without failing on odd input: an integer is returned as it is, a real is
// cut towards zero (12.9 gives 12), and text or null gives 0.
int intAt(const Json::Value& v, Json::ArrayIndex i) {
    const Json::Value& e = jsonElement(v, i);
    return e.isInt() ? e.asInt() : (e.isNumeric() ? static_cast<int>(e.asDouble()) : 0);
}

Json::Value rect(int a, int b, int c, int d) {
    Json::Value r(Json::arrayValue);
    r.append(a);
    r.append(b);
    r.append(c);
    r.append(d);
    return r;
}

Json::Value pair(int a, int b) {
    Json::Value r(Json::arrayValue);
    r.append(a);
    r.append(b);
    return r;
}

// Describes one place in the event document that receives the coordinates. scale fills both axes
// of DstCoor: callers pass 8192 for fields on the event grid and -1 for the fields named Original.
Json::Value pathDst(const char* path, int boxType, int scale) {
    Json::Value d(Json::objectValue);
    d["Destination"] = "Path";
    d["Path"] = path;
    d["BoxType"] = boxType;
    d["DstCoor"] = pair(scale, scale);
    return d;
}

// Adds one mapping entry with a single source box and several destinations, so the pixel copy and
// the grid copy in the event come from the same rectangle.
void appendBox(Json::Value& list, const Json::Value& box, int w, int h, const char* original,
               const char* normalised, bool offsets) {
    Json::Value entry(Json::objectValue);
    // Grid values become pixels: 4096 on a 1920 pixel wide picture gives 4096 * 1920 / 8192 = 960.
    // Multiplying first matters, as 4096 / 8192 alone is 0 in integers. A snapshot size of 0 x 0
    // turns the whole box into zeros.
    entry["Box"]["Rect"] = rect(intAt(box, 0) * w / 8192, intAt(box, 1) * h / 8192,
                                intAt(box, 2) * w / 8192, intAt(box, 3) * h / 8192);
    entry["Box"]["Coor"] = pair(w, h);
    Json::Value& dst = entry["Dst"] = Json::Value(Json::arrayValue);
    dst.append(pathDst(original, 0, -1));
    dst.append(pathDst(normalised, 0, 8192));
    // The third destination is the binary redundant block instead of a path. Only the object box
    // asks for it, because the block has one set of box fields and the vehicle box would compete
    // for them.
    if (offsets) {
        Json::Value d(Json::objectValue);
        d["Destination"] = "Offset";
        // The order of the positions must follow the order of the box values: x, y, width, height.
        for (int pos : {redundantBoxX, redundantBoxY, redundantBoxWidth, redundantBoxHeight}) {
            Json::Value o(Json::objectValue);
            o["Pos"] = pos;
            o["ValueType"] = "int";
            d["Offset"].append(o);
        }
        d["BoxType"] = 1;
        d["DstCoor"] = pair(-1, -1);
        dst.append(d);
    }
    list.append(entry);
}

void appendCentre(Json::Value& list, const Json::Value& centre, int w, int h, const char* path) {
    const int x = intAt(centre, 0) * w / 8192;
    const int y = intAt(centre, 1) * h / 8192;
    Json::Value entry(Json::objectValue);
    // A centre travels as a box whose two corners coincide, so it passes through the same mapping
    // as real boxes. The point 4096, 4096 on a 1920 x 1080 picture becomes 960, 540, 960, 540.
    entry["Box"]["Rect"] = rect(x, y, x, y);
    entry["Box"]["Coor"] = pair(w, h);
    entry["Dst"].append(pathDst(path, 0, 8192));
    list.append(entry);
}

bool present(const Json::Value& v) {
    // Only null counts as absent. A box of four zeros is present and still gets an entry.
    return !v.isNull();
}

}  // namespace

void placeEventBlock(const Json::Value& position, int blankHeight, Json::Value& block) {
    // Position is honoured only when there is no blank strip. With a strip, or without a usable
    // position, the code after this branch writes a zero rectangle.
    if (blankHeight == 0 && position.isArray()) {
        block["WrapWidth"] = 4096;
        block["RectCoord"] = "WithoutBlank";
        Json::Value r = position;
        const int x = intAt(position, 0);
        const int y = intAt(position, 1);
        // A two-number position at a corner of the grid is widened to the quarter of the picture
        // at that corner. For example, 8192, 0 becomes 4097, 0, 8192, 4095 with TextAlign 2; the
        // left corners use 0. Any other position is copied unchanged and leaves TextAlign unset.
        if (position.size() == 2 && x == 0 && y == 0) {
            block["TextAlign"] = 0;
            r = rect(0, 0, 4095, 4095);
        } else if (position.size() == 2 && x == 0 && y == 8192) {
            block["TextAlign"] = 0;
            r = rect(0, 4097, 4095, 8192);
        } else if (position.size() == 2 && x == 8192 && y == 0) {
            block["TextAlign"] = 2;
            r = rect(4097, 0, 8192, 4095);
        } else if (position.size() == 2 && x == 8192 && y == 8192) {
            block["TextAlign"] = 2;
            r = rect(4097, 4097, 8192, 8192);
        }
        block["Rect"] = r;
        return;
    }
    block["Rect"] = rect(0, 0, 0, 0);
    // A positive height moves the text onto the blank strip. With height 0 and no position array,
    // the zero rectangle is the only field this function sets.
    if (blankHeight > 0) {
        block["TextAlign"] = 0;
        block["RectCoord"] = "OnBlank";
    }
}

void fillRoadDamageOsd(const RoadDamageOsdInput& in, Json::Value& pic) {
    static const Json::Value null;
    const Json::Value& cfg = in.osdCfg != nullptr ? *in.osdCfg : null;
    const Json::Value& o = jsonMember(cfg, "OSD");
    pic["Blank"] = jsonMember(o, "OSDBlackRegion");
    Json::Value& osd = pic["Osd"] = Json::Value(Json::arrayValue);

    const Json::Value& schemeValue = jsonMember(o, "OSDAttrScheme");
    // A missing scheme counts as Whole. Under another scheme block 0 is not filled, and if a title
    // block follows, index 0 reads as null.
    const std::string scheme = schemeValue.isString() ? schemeValue.asString() : "Whole";
    if (scheme == "Whole") {
        // The blocks are addressed by index and not appended, so the channel title stays at 2 even
        // when the time title is switched off. JsonCpp reads the gap as null.
        Json::Value& block = osd[0];
        const Json::Value& whole = jsonMember(o, "OSDWholeAttr");
        block["FrontColor"] = jsonMember(whole, "FontColor");
        block["MarginAdaptEnable"] = false;
        // Blank has to be copied into pic before this point, because its height decides where the
        // event text goes.
        const Json::Value& height = jsonMember(pic["Blank"], "Height");
        placeEventBlock(jsonMember(whole, "Position"), height.isInt() ? height.asInt() : 0, block);
        block["FontSize"] = jsonMember(whole, "FontSize");
        Json::Value& text = block["Text"] = Json::Value(Json::arrayValue);
        for (const std::string& line : in.lines) text.append(line);
        APP_DEBUG("appdebug1 isNormal: %d, text: %s\n", 1, jsonCompact(text).c_str());
    }

    static const Json::Value emptyArray(Json::arrayValue);
    const Json::Value& widgets = in.videoWidget != nullptr ? *in.videoWidget : emptyArray;
    const Json::Value& widget =
        jsonElement(widgets, static_cast<Json::ArrayIndex>(in.channel < 0 ? 0 : in.channel));
    // Height and ratio are derived from the channel's widget and the snapshot size, and both title
    // blocks share them. The event text uses its own configured FontSize.
    const OsdFont font = osdFontOf(widget, in.width, in.height);
    APP_INFO("sr fontHeight:%d ratio:%f\n", font.height, static_cast<double>(font.ratio));

    const Json::Value& timeCfg = jsonMember(cfg, "TimeTitle");
    if (jsonBool(jsonMember(timeCfg, "Enable"))) {
        const Json::Value& utc =
            jsonMember(jsonMember(in.event != nullptr ? *in.event : null, "Data"), "UTC");
        Json::Value title;
        std::string text;
        // The manager supplies both the formatted text and the colour and rectangle in title. An
        // event without UTC passes 0 as its time.
        COSDManager::getTimeTitleText(in.channel, widgets, utc.isInt() ? utc.asInt() : 0, title,
                                      text);
        Json::Value& block = osd[1];
        block["FrontColor"] = jsonMember(title, "FrontColor");
        block["MarginAdaptEnable"] = true;
        block["RectCoord"] = "WithoutBlank";
        block["Rect"] = jsonMember(title, "Rect");
        block["TextAlign"] = 0;
        block["FontSize"] = font.height;
        block["Ratio"] = font.ratio;
        block["Text"].append(text);
        APP_INFO("appinfo sr TimeTitle:%s\n", text.c_str());
    }

    if (jsonBool(jsonMember(jsonMember(cfg, "ChannelTitle"), "Enable"))) {
        const Json::Value& titles = in.channelTitle != nullptr ? *in.channelTitle : emptyArray;
        std::string name = jsonText(jsonMember(
            jsonElement(titles, static_cast<Json::ArrayIndex>(in.channel < 0 ? 0 : in.channel)),
            "Name"));
        // A bar in the configured name marks a line break, so "Gate|North" is drawn on two lines.
        for (char& c : name)
            if (c == '|') c = '\n';
        Json::Value settings = jsonMember(widget, "ChannelTitle");
        Json::Value& block = osd[2];
        block["FrontColor"] = jsonMember(settings, "FrontColor");
        block["Rect"] = jsonMember(settings, "Rect");
        block["TextAlign"] = jsonMember(settings, "TextAlign");
        block["FontSize"] = font.height;
        block["MarginAdaptEnable"] = true;
        block["RectCoord"] = "WithoutBlank";
        block["Ratio"] = font.ratio;
        block["Text"].append(name);
        APP_DEBUG("appdebug3 sr ChannelTitle:%s\n", name.c_str());
    }
}

bool fillCoorModifyInEvent(const Json::Value& data, int width, int height, Json::Value& pic) {
    Json::Value list(Json::arrayValue);
    const Json::Value& object = jsonMember(data, "Object");
    const Json::Value& vehicle = jsonMember(data, "Vehicle");
    if (present(jsonMember(object, "BoundingBox")))
        appendBox(list, object["BoundingBox"], width, height,
                  ".Events.[0].Data.Object.OriginalBoundingBox",
                  ".Events.[0].Data.Object.BoundingBox", true);
    if (present(jsonMember(object, "Center")))
        appendCentre(list, object["Center"], width, height, ".Events.[0].Data.Object.Center");
    if (present(jsonMember(vehicle, "BoundingBox")))
        appendBox(list, vehicle["BoundingBox"], width, height,
                  ".Events.[0].Data.Vehicle.OriginalBoundingBox",
                  ".Events.[0].Data.Vehicle.BoundingBox", false);
    if (present(jsonMember(vehicle, "Center")))
        appendCentre(list, vehicle["Center"], width, height, ".Events.[0].Data.Vehicle.Center");
    const Json::Value& boxes = jsonMember(jsonMember(data, "CommInfo"), "OriginalBoundingBox");
    // These boxes are copied without scaling, so they are taken as pixels of the width x height
    // picture already. Only the first two are looked at.
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
        const Json::Value& box = jsonElement(boxes, i);
        // Four zeros mean an unused slot here, unlike the object and vehicle boxes above, where
        // only null is skipped.
        if (box.isNull() ||
            (intAt(box, 0) == 0 && intAt(box, 1) == 0 && intAt(box, 2) == 0 && intAt(box, 3) == 0))
            continue;
        Json::Value entry(Json::objectValue);
        entry["Box"]["Rect"] = rect(intAt(box, 0), intAt(box, 1), intAt(box, 2), intAt(box, 3));
        entry["Box"]["Coor"] = pair(width, height);
        // The path follows the source index, so a lone second box still lands in slot 1 of the
        // event.
        entry["Dst"].append(pathDst(i == 0 ? ".Events.[0].Data.CommInfo.OriginalBoundingBox.[0]"
                                           : ".Events.[0].Data.CommInfo.OriginalBoundingBox.[1]",
                                    0, -1));
        list.append(entry);
    }
    // Indexing pic by name would create the member, so it is touched only when there is something
    // to add. Entries that are already there are kept and the new ones follow them.
    if (!list.empty()) {
        Json::Value& out = pic["CoorModifyInEvent"];
        if (!out.isArray()) out = Json::Value(Json::arrayValue);
        for (const Json::Value& e : list) out.append(e);
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
