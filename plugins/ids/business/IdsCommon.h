// Shared pieces of the IDS business operator and the IDS results: code-map lookups, the host-to-
// coarse object type of the input fillers, the 1024-step coordinate scale and the tables naming the
// record type carried under an operator IO item.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "plugins/ids/pipeline/Log.h"

#define IDS_LOG(level) ZVPIPE_LOG_MOD("IDS", ::zvpipe::LogLevelOf::level)

// Status codes of the business operator and the results; a called step's own code passes up
// unchanged.
#define IDS_EFAIL (-1)       /* an unreadable file, a failed allocation or a failed lookup */
#define IDS_EPARAM (-2)      /* a null argument, an unreadable input or command, a failed step */
#define IDS_EARENAPOOL (-91) /* the result arena pool cannot be created */

namespace zvai {

// Writes map[key] into *value; an empty map or a missing key logs an error and leaves value as the
// caller put it. Returns whether the key was found.
bool GetValFromMap(int32_t key, const std::map<int32_t, int32_t>& map, int32_t* value);
// The same lookup with a default for a key the map lacks.
int32_t GetValFromMap(int32_t key, const std::map<int32_t, int32_t>& map, int32_t dflt);

// Host object-type code -> coarse type of the pipeline's detection outputs.
const std::map<int32_t, int32_t>& host_to_coarse_type();
// The coarse type an input filler gives a host object type: codes from 0x10000 up are algorithm
// types and pass unchanged; lower codes go through host_to_coarse_type (0 when absent).
int32_t HostToCoarseType(int32_t host_type);

// IO item name (the part of an entry name after its last ".") -> record type, as the event-plugin
// operator resolves its inputs.
const std::map<std::string, std::string>& zvpipe_name_types();
// The same naming for the IO items of the IDS graphs.
const std::map<std::string, std::string>& ids_io_name_types();

// One coordinate of the 1024-step scale in pixels of a side of length size: (v * size + 512) /
// 1024 truncated toward zero, capped at size - 1.
int16_t ScaleCoordToFrame(int16_t v, int32_t size);
// A point {x, y} of the 1024-step scale converted in place to pixels of a width x height frame.
void ScalePointToFrame(int16_t point[2], int32_t width, int32_t height);

// A region list of a per-frame export configuration as the host lays it out: the count of regions
// in use, then 10 regions of up to 30 points each on the 1024-step scale.
constexpr int32_t kIdsMaxRegions = 10;
constexpr uint32_t kIdsMaxRegionPoints = 30;
struct IdsRegion {
    uint32_t point_num;
    int16_t points[kIdsMaxRegionPoints][2];
};
struct IdsRegionList {
    int32_t region_num;
    IdsRegion regions[kIdsMaxRegions];
};
// Converts the points in use to pixels of a width x height frame, in place. Counts come from the
// host: a region count above 10 or a point count above 30 converts only what the record holds and
// answers false with a warning.
bool ScaleRegionListToFrame(IdsRegionList& list, int32_t width, int32_t height);

}  // namespace zvai
