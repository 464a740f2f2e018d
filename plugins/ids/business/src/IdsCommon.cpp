/*
 * Holds the small shared helpers of the business code: code lookups, tables from data names to
 * type names, and scaling of region points to a frame. The tables are function-local statics
 * handed out by const reference, so callers share one instance of each. HostToCoarseType goes
 * through the defaulting form of the lookup idea, while the region scaler works in place through
 * ScalePointToFrame and ScaleCoordToFrame. Bad lookups and oversized lists are logged and reported
 * to the caller, not thrown.
 */
#include "plugins/ids/business/IdsCommon.h"

namespace zvai {

// On an empty map or a missing key this logs an error and leaves *value as it was. Callers rely on
// that: they set a default first and may then ignore the result.
bool GetValFromMap(int32_t key, const std::map<int32_t, int32_t>& map, int32_t* value) {
    if (map.empty()) {
        IDS_LOG(ERROR) << "invalid map, map is empty!";
        return false;
    }
    auto it = map.find(key);
    if (it == map.end()) {
        IDS_LOG(ERROR) << "invalid key:" + std::to_string(key);
        return false;
    }
    *value = it->second;
    return true;
}

// The default goes into value before the lookup, so a miss returns dflt. The miss is still logged
// as an error by the other overload.
int32_t GetValFromMap(int32_t key, const std::map<int32_t, int32_t>& map, int32_t dflt) {
    int32_t value = dflt;
    GetValFromMap(key, map, &value);
    return value;
}

// Built once on first use (thread-safe) and never changed; the rows list host code 22 once more
// with 10, and the first row holds.
const std::map<int32_t, int32_t>& host_to_coarse_type() {
    static const std::map<int32_t, int32_t> map{
        {0, 0},     {1, 1},     {2, 2},     {3, 15},    {4, 16},    {5, 13},    {6, 6},
        {8, 4},     {17, 3},    {19, 92},   {20, 7},    {21, 8},    {22, 9},    {24, 14},
        {27, 11},   {28, 12},   {29, 17},   {30, 18},   {31, 19},   {32, 21},   {33, 22},
        {34, 20},   {38, 23},   {39, 25},   {40, 26},   {41, 27},   {42, 28},   {43, 29},
        {44, 30},   {45, 52},   {46, 32},   {47, 33},   {48, 34},   {49, 35},   {50, 36},
        {52, 31},   {53, 58},   {54, 59},   {55, 60},   {56, 61},   {57, 62},   {58, 63},
        {59, 64},   {60, 67},   {62, 24},   {63, 37},   {64, 38},   {65, 40},   {66, 41},
        {67, 42},   {68, 39},   {69, 43},   {71, 45},   {72, 46},   {73, 47},   {74, 48},
        {75, 65},   {76, 66},   {77, 49},   {79, 50},   {80, 51},   {83, 55},   {85, 56},
        {86, 57},   {88, 72},   {91, 76},   {94, 68},   {95, 128},  {96, 135},  {101, 129},
        {102, 133}, {103, 133}, {108, 74},  {109, 86},  {110, 90},  {111, 91},  {113, 94},
        {118, 96},  {120, 97},  {138, 116}, {143, 127}, {148, 124}, {149, 125}, {202, 194},
        {204, 198}, {22, 10}};
    return map;
}

// Codes from 0x10000 up pass through unchanged and never reach the table. Below that the table
// decides: 3 gives 15, while a code without a row, such as 7, logs an error and gives 0, the same
// result as code 0.
int32_t HostToCoarseType(int32_t host_type) {
    if (host_type >= 0x10000) return host_type;
    int32_t coarse = 0;
    GetValFromMap(host_type, host_to_coarse_type(), &coarse);
    return coarse;
}

const std::map<std::string, std::string>& zvpipe_name_types() {
    static const std::map<std::string, std::string> map{{"frame", "zvivs_pic_v2_t"},
                                                        {"od_out", "zvpipe_output_od_t"},
                                                        {"rule_cfg", "zvivs_rule_cfg_t"},
                                                        {"tba_out", "zvpipe_event_t"}};
    return map;
}

const std::map<std::string, std::string>& ids_io_name_types() {
    static const std::map<std::string, std::string> map{
        {"frame", "zvivs_pic_v2_t"},
        {"frame_rect", "zvpipe_rect_t"},
        {"multidata_out", "zvivs_input_t"},
        {"od_out", "zvpipe_output_od_t"},
        {"ot_out", "zvpipe_mot_fused_output_t"},
        {"per_frame_info", "zvpipe_output_per_frame_info_t"}};
    return map;
}

// Maps a coordinate on a 1024 scale to pixels, rounding by adding half the divisor. With size
// 1920, 512 gives (983040 + 512) / 1024 = 960, and 1024 gives 1920, which is pulled back to 1919,
// the last pixel. The product is taken in 64 bits so that a large size cannot overflow it.
int16_t ScaleCoordToFrame(int16_t v, int32_t size) {
    int64_t px = (static_cast<int64_t>(v) * size + 512) / 1024;
    if (px >= size) px = static_cast<int64_t>(size) - 1;
    return static_cast<int16_t>(px);
}

void ScalePointToFrame(int16_t point[2], int32_t width, int32_t height) {
    point[0] = ScaleCoordToFrame(point[0], width);
    point[1] = ScaleCoordToFrame(point[1], height);
}

// Scales the points in place, so calling it twice on one list would scale twice. The stored counts
// are not written back: false tells the caller that entries past the limits were left unscaled.
bool ScaleRegionListToFrame(IdsRegionList& list, int32_t width, int32_t height) {
    bool whole = true;
    int32_t regions = list.region_num;
    if (regions > kIdsMaxRegions) {
        IDS_LOG(WARN) << "region num:" + std::to_string(regions) + " is over " +
                             std::to_string(kIdsMaxRegions) + ", the rest is dropped";
        regions = kIdsMaxRegions;
        whole = false;
    }
    for (int32_t r = 0; r < regions; ++r) {
        IdsRegion& region = list.regions[r];
        // The cap applies to each region by itself, so one oversized region does not stop the
        // later ones from being scaled.
        uint32_t points = region.point_num;
        if (points > kIdsMaxRegionPoints) {
            IDS_LOG(WARN) << "region " + std::to_string(r) +
                                 " point num:" + std::to_string(points) + " is over " +
                                 std::to_string(kIdsMaxRegionPoints) + ", the rest is dropped";
            points = kIdsMaxRegionPoints;
            whole = false;
        }
        for (uint32_t p = 0; p < points; ++p) ScalePointToFrame(region.points[p], width, height);
    }
    return whole;
}

}  // namespace zvai
