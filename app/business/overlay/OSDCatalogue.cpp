/*
 * Maps the tokens of order strings to overlay type numbers, sorts types into category groups and
 * fills a channel's item map. The manager looks a token up in the type table first and tries the
 * time tokens only when that gives no usable row. The resulting type number is then the key both
 * for the group filter and for the item map.
 */
#include "app/business/overlay/OSDCatalogue.h"

#include <set>

namespace Zorvan {
namespace Intelli {

// Several tokens may share a type: "%18" and "%169" both give 9, and "%152" gives 171 just as
// "%171" does. Token digits and type number often differ, as "%09" gives 2, so neither can be
// derived from the other. The null name must stay the last row, as the table carries no length.
const Infra::NameValue sg_osdTypeAttr[] = {
    {"%y-%M-%d %h:%m:%s.%S", 0},
    {"%19", 1},
    {"%09", 2},
    {"%11", 3},
    {"%05", 4},
    {"%06", 5},
    {"%30", 6},
    {"%31", 7},
    {"%32", 8},
    {"%18", 9},
    {"%169", 9},
    {"%04", 10},
    {"%12", 11},
    {"%57", 12},
    {"%58", 13},
    {"%25", 14},
    {"%07", 15},
    {"%33", 16},
    {"%28", 17},
    {"%59", 18},
    {"%34", 19},
    {"%03", 20},
    {"%35", 21},
    {"%36", 22},
    {"%37", 23},
    {"%38", 24},
    {"%39", 25},
    {"%40", 26},
    {"%41", 27},
    {"%42", 28},
    {"%43", 29},
    {"%44", 30},
    {"%45", 31},
    {"%46", 32},
    {"%49", 35},
    {"%50", 36},
    {"%51", 37},
    {"%52", 38},
    {"%54", 40},
    {"%55", 41},
    {"%56", 42},
    {"%61", 44},
    {"%65", 51},
    {"%66", 52},
    {"%69", 55},
    {"%70", 56},
    {"%71", 57},
    {"%72", 58},
    {"%73", 59},
    {"%74", 60},
    {"%76", 76},
    {"%78", 78},
    {"%80", 80},
    {"%81", 81},
    {"%82", 82},
    {"%83", 83},
    {"%84", 84},
    {"%85", 85},
    {"%86", 86},
    {"%96", 96},
    {"%97", 97},
    {"%98", 98},
    {"%99", 99},
    {"%107", 107},
    {"%108", 108},
    {"%109", 109},
    {"%110", 110},
    {"%112", 112},
    {"%116", 116},
    {"%117", 117},
    {"%118", 118},
    {"%119", 119},
    {"%120", 120},
    {"%121", 121},
    {"%123", 123},
    {"%124", 124},
    {"%125", 125},
    {"%126", 126},
    {"%127", 127},
    {"%128", 128},
    {"%129", 129},
    {"%130", 130},
    {"%131", 131},
    {"%132", 132},
    {"%133", 133},
    {"%134", 134},
    {"%135", 135},
    {"%136", 136},
    {"%137", 137},
    {"%138", 138},
    {"%139", 139},
    {"%141", 141},
    {"%142", 142},
    {"%143", 143},
    {"%144", 144},
    {"%145", 145},
    {"%146", 146},
    {"%152", 171},
    {"%153", 153},
    {"%154", 154},
    {"%155", 155},
    {"%160", 160},
    {"%161", 161},
    {"%162", 162},
    {"%163", 163},
    {"%164", 164},
    {"%165", 165},
    {"%166", 166},
    {"%167", 167},
    {"%168", 168},
    {"%171", 171},
    {"%174", 174},
    {"%176", 176},
    {"%180", 180},
    {"%182", 182},
    {"%183", 183},
    {"%184", 184},
    {nullptr, 0},
};

// The forms with a trailing separator are needed because the splitter leaves literal text on its
// token: "%y-%M-" arrives as "%y-" and "%M-".
const char* const g_osdTimeTokens[osdTimeTokenCount] = {
    "%y", "%M", "%d", "%h", "%m", "%s", "%S", "%y-", "%M-", "%d ", "%h:", "%m:", "%s.",
};

// The match is exact, so a field with another separator, such as "%y/", is no time token.
bool isOSDTimeToken(const std::string& token) {
    for (const char* time : g_osdTimeTokens)
        if (token == time) return true;
    return false;
}

// The three sets share no number, so the order of the tests does not matter. A type in none of
// them, such as 2, belongs to no group and is shown for every category.
OSDGroup getOSDGroup(int32_t type) {
    static const std::set<int32_t> vehicle = {
        3,  4,  5,  6,  7,  8,  11, 12,  13,  19,  23,  24,  32,  35,  36,  37,  38, 44,
        52, 55, 56, 57, 58, 59, 78, 107, 108, 109, 110, 112, 141, 171, 180, 182, 183};
    static const std::set<int32_t> human = {116, 117, 118, 119, 120, 121, 143, 144, 145, 153, 168};
    static const std::set<int32_t> nonMotor = {142, 146, 154, 155, 184};
    if (vehicle.count(type)) return osdGroupVehicle;
    if (human.count(type)) return osdGroupHuman;
    if (nonMotor.count(type)) return osdGroupNonMotor;
    return osdGroupNone;
}

// Each type number must be added once over all families, since addOSDItem overwrites the map entry
// and the earlier pointer would be lost.
void createOSDItems(int channel, OSDItemMap& items) {
    addPlaceItems(channel, items);
    addVehicleItems(channel, items);
    addTrafficEventItems(channel, items);
    addCabinItems(channel, items);
    addSceneItems(channel, items);
    addPersonItems(channel, items);
}

}  // namespace Intelli
}  // namespace Zorvan
