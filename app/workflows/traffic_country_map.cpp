#include "app/workflows/traffic_country_map.h"

#include <cstring>

#include "app/dsp/dsp_log.h"

namespace {

struct CountryRow {
    char code[4];
    uint32_t area;
};

// Searched in this order; the first row that matches gives the area.
const CountryRow kCountries[TRAFFIC_AREA_COUNTRIES] = {
    {"CN", 1},  {"AT", 14}, {"BE", 14}, {"BG", 14}, {"CY", 14}, {"CZ", 14}, {"DK", 14}, {"EE", 14},
    {"FI", 14}, {"FR", 14}, {"DE", 14}, {"GR", 14}, {"HR", 14}, {"HU", 14}, {"IE", 14}, {"IT", 14},
    {"LV", 14}, {"LT", 14}, {"LU", 14}, {"MT", 14}, {"NL", 14}, {"PL", 14}, {"PT", 14}, {"RO", 14},
    {"SK", 14}, {"SI", 14}, {"ES", 14}, {"SE", 14}, {"GB", 14}, {"TR", 14}, {"SG", 6},  {"MY", 6},
    {"AE", 4},  {"SA", 4},  {"MA", 4},  {"OM", 4},  {"EG", 4},  {"IQ", 4},  {"JO", 4},  {"RU", 23},
};

}  // namespace

extern "C" uint32_t Traffic_getCountryArea(const char* countryCode) {
    if (countryCode == nullptr) return TRAFFIC_AREA_DEFAULT;
    const size_t len = std::strlen(countryCode);
    if (len != 2) {
        DSP_LOG(OSA_LOG_ERR, "Traffic_getCountryArea countryCode wrong, len:%zu\n", len);
        return TRAFFIC_AREA_DEFAULT;
    }
    for (const CountryRow& r : kCountries) {
        if (r.code[0] == countryCode[0] && r.code[1] == countryCode[1]) {
            DSP_LOG(OSA_LOG_INFO, "Traffic_getCountryArea countryArea:%d\n",
                    static_cast<int>(r.area));
            return r.area;
        }
    }
    return TRAFFIC_AREA_DEFAULT;
}

extern "C" int Traffic_isOverseasArea(uint32_t area) {
    return area <= 23 && ((TRAFFIC_AREA_OVERSEAS_MASK >> area) & 1u) != 0;
}
