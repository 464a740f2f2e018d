// Definitions and conversions shared by the traffic business lines, the overlay texts, the
// statistics lines and the snapshot rules.
#pragma once

#include <json/json.h>

namespace Zorvan {
namespace Intelli {

// The colour code of [r, g, b, a] (each taken modulo 256; alpha ignored) by exact match of the
// RGB against codes 0..26 and 28 of the colour table; any other colour logs a warning and is
// code 1.
int RGB2Color(const Json::Value& color);

}  // namespace Intelli
}  // namespace Zorvan
