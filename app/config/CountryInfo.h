// The camera's country (configuration "Country") and the check against the country list
// "./data/Nation2Language/countryList".
#pragma once

#include <string>

namespace Zorvan {
namespace Intelli {

std::string getCountry();
bool isCountryValid(const std::string& country);

}  // namespace Intelli
}  // namespace Zorvan
