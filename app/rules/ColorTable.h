// The colour table of the algorithms' colour codes (shared with the traffic business lines and
// the overlays): names, codes and RGB, and the conversions the rules, the overlays and the
// traffic lines use.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace Zorvan {
namespace Intelli {

// The code of a colour name (case-sensitive, "Orange" read as "Darkorange"), -1 when unknown.
int colorNameToCode(const std::string& name);
// RGB of a name; false (nothing written) for a name the table lacks.
bool colorNameToRgb(const std::string& name, uint8_t rgb[3]);
// Red, green and blue of codes 0..28; 0, 0, 0 for other codes.
void colorCodeToRgb(int code, uint8_t& red, uint8_t& green, uint8_t& blue);
// The table's name of a code, or null.
const char* colorCodeName(int code);
// The helmet colour mask of a "MultiColor" list: bit n per name ("Unknown" 0, "White" 1,
// "Red" 2, "Yellow" 3, "Blue" 4, "Orange" 5); 0 for a list that is no array or names an
// unknown colour.
uint32_t getColorMask(const Json::Value& list);
// The colour code of [r, g, b, a] (each taken modulo 256; alpha ignored) by exact match of the
// RGB against codes 0..26 and 28 of the table; any other colour logs a warning and is code 1.
int RGB2Color(const Json::Value& color);
// The RGB of a colour code packed as R | G << 8 | B << 16; 0 for codes above 28.
uint32_t Color2RGB(int code);

}  // namespace Intelli
}  // namespace Zorvan
