// The built-in Chinese names of vehicle types and plate types, shown when the camera's language
// is "SimpChinese". The tables hold them in the GBK code page, as the device's tables do; the
// lookups give UTF-8.
#pragma once

#include <string>

#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

// Rows {GBK name, vehicle type value} and {GBK name, plate type value}.
extern const Infra::NameValue sg_osdChineseVehicleType[];
extern const Infra::NameValue sg_osdChinesePlateType[];

// The UTF-8 name of the first row with the value; empty when there is none.
std::string chineseVehicleTypeName(int value);
std::string chinesePlateTypeName(int value);

}  // namespace Intelli
}  // namespace Zorvan
