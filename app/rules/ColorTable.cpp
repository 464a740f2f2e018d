#include "app/rules/ColorTable.h"

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueTables.h"

namespace Zorvan {
namespace Intelli {

namespace {

struct ColorRow {
    const char* name;
    uint8_t rgb[3];
};

// Row number = colour code.
const ColorRow kColors[] = {
    {"White", {255, 255, 255}},
    {"Black", {0, 0, 0}},
    {"Red", {255, 0, 0}},
    {"Yellow", {255, 255, 0}},
    {"Gray", {128, 128, 128}},
    {"Blue", {0, 0, 255}},
    {"Green", {0, 255, 0}},
    {"Pink", {255, 192, 203}},
    {"Purple", {128, 0, 128}},
    {"Darkviolet", {148, 0, 211}},
    {"Brown", {165, 42, 42}},
    {"Maroon", {128, 0, 0}},
    {"Silver", {192, 192, 192}},
    {"Dimgray", {105, 105, 105}},
    {"Whitesmoke", {245, 245, 245}},
    {"Darkorange", {255, 69, 0}},
    {"Mistyrose", {255, 228, 225}},
    {"Tomato", {255, 99, 71}},
    {"Olive", {128, 128, 0}},
    {"Gold", {255, 215, 0}},
    {"Darkolivegreen", {85, 107, 47}},
    {"Chartreuse", {127, 255, 0}},
    {"Greenyellow", {173, 255, 47}},
    {"Forestgreen", {34, 139, 34}},
    {"Seagreen", {46, 138, 87}},
    {"Deepskyblue", {0, 191, 255}},
    {"Cyan", {0, 255, 255}},
    {"Orange", {255, 165, 0}},
    {"ShadowGreen", {144, 238, 144}},
    {"YellowGreen", {0, 0, 0}},
};
const int kColorCount = sizeof kColors / sizeof kColors[0];
const int kRgbCodes = 29;  // codes 0..28 carry RGB; "YellowGreen" has none

const NameValue kHelmetColors[] = {{"Unknown", 0}, {"White", 1},  {"Red", 2},  {"Yellow", 3},
                                   {"Blue", 4},    {"Orange", 5}, {nullptr, 0}};

}  // namespace

int colorNameToCode(const std::string& name) {
    const std::string key = name == "Orange" ? "Darkorange" : name;
    for (int code = 0; code < kColorCount; ++code)
        if (key == kColors[code].name) return code;
    return -1;
}

bool colorNameToRgb(const std::string& name, uint8_t rgb[3]) {
    const int code = colorNameToCode(name);
    if (code < 0) return false;
    colorCodeToRgb(code, rgb[0], rgb[1], rgb[2]);
    return true;
}

void colorCodeToRgb(int code, uint8_t& red, uint8_t& green, uint8_t& blue) {
    if (code < 0 || code >= kRgbCodes) {
        red = green = blue = 0;
        return;
    }
    red = kColors[code].rgb[0];
    green = kColors[code].rgb[1];
    blue = kColors[code].rgb[2];
}

const char* colorCodeName(int code) {
    return code >= 0 && code < kColorCount ? kColors[code].name : nullptr;
}

uint32_t getColorMask(const Json::Value& list) {
    if (!list.isArray()) {
        APP_DEBUG("appdebug2 params error.\n");
        return 0;
    }
    uint32_t mask = 0;
    for (const Json::Value& name : list) {
        if (!name.isString()) continue;
        const int row = getIndex(kHelmetColors, name.asCString());
        if (row < 0) {
            APP_WARN("ObjectTypes error\n");
            return 0;
        }
        mask |= 1u << kHelmetColors[row].value;
    }
    return mask;
}

namespace {
// The colour code (27, orange) that this direction does not recognise.
const int kUnmatchedOrange = 27;
const int kLastColorCode = 28;
}  // namespace

int RGB2Color(const Json::Value& color) {
    unsigned c[4];
    for (Json::ArrayIndex i = 0; i < 4; ++i)
        c[i] = static_cast<unsigned>(jsonInt64(jsonElement(color, i))) & 0xFFu;
    for (int code = 0; code <= kLastColorCode; ++code) {
        if (code == kUnmatchedOrange) continue;
        uint8_t r, g, b;
        colorCodeToRgb(code, r, g, b);
        if (r == c[0] && g == c[1] && b == c[2]) return code;
    }
    APP_WARN("appwarn Invalid color, RGBA[%u, %u, %u, %u].\n", c[0], c[1], c[2], c[3]);
    return 1;
}

uint32_t Color2RGB(int code) {
    if (code < 0 || code > kLastColorCode) return 0;
    uint8_t r, g, b;
    colorCodeToRgb(code, r, g, b);
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b) << 16;
}

}  // namespace Intelli
}  // namespace Zorvan
