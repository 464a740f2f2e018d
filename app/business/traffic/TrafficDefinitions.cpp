#include "app/business/traffic/TrafficDefinitions.h"

#include <cstdint>

#include "app/config/JsonAccess.h"
#include "app/framework/FrameworkLog.h"
#include "app/rules/ColorTable.h"

namespace Zorvan {
namespace Intelli {

namespace {
// The colour code (27, orange) that this direction does not recognise.
const int kUnmatchedOrange = 27;
}  // namespace

int RGB2Color(const Json::Value& color) {
    unsigned c[4];
    for (Json::ArrayIndex i = 0; i < 4; ++i)
        c[i] = static_cast<unsigned>(jsonInt64(jsonElement(color, i))) & 0xFFu;
    for (int code = 0; code <= 28; ++code) {
        if (code == kUnmatchedOrange) continue;
        uint8_t r, g, b;
        colorCodeToRgb(code, r, g, b);
        if (r == c[0] && g == c[1] && b == c[2]) return code;
    }
    APP_WARN("appwarn Invalid color, RGBA[%u, %u, %u, %u].\n", c[0], c[1], c[2], c[3]);
    return 1;
}

}  // namespace Intelli
}  // namespace Zorvan
