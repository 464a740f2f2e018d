// Helpers of the IDS results around the 1024-step coordinates of the host, the deep copy of the
// rule engine's alerts into a frame's result arena, and the JSON reader of the result operator's
// configuration.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "plugins/common/os/zvivs_utils_arena.h"
#include "plugins/ids/host/ZvpipeRecords.h"

namespace zvai {

// 0 for a rectangle inside the frame (mode 1: the 0..1024 frame; else image_size {width, height}
// in pixels), -2 with a warning otherwise. The rectangle is not changed.
int32_t CheckRect(const zvivs_rect_tag& rect, const int32_t image_size[2],
                  const int32_t* coordinate_mode);
// 0..1024 frame to pixels, in place (corners clamped to 0..1022 and 2..1023 first).
void Rect1024ConvertToImageRect(zvivs_rect_tag& rect, int32_t width, int32_t height);
void Point1024ConvertToImagePoint(zvivs_point_tag& point, int32_t width, int32_t height);
// Bounding rectangle of a polygon of at least 3 points; (0, 0, 0, 0) with an error otherwise.
zvivs_rect_tag GetRectFromPolygon(const zvivs_polyline_t& polygon);

// Lays out the result's alerts after the event's (objects, rule and base, function area) in the
// arena; -1 when an allocation fails or a byte size is 0 or negative.
int32_t AllocArenaAlertResultMem(ZVIVS_SDK_Utils_ArenaHndl arena, zvivs_detect_result_tag* result,
                                 const zvpipe_event_t* event);
// The alert's function information with its counted arrays deep-copied into the arena.
int32_t CopyAlertFunction(ZVIVS_SDK_Utils_ArenaHndl arena, const zvivs_alert_info_t& src,
                          zvivs_alert_info_t& dst);
// The alert's rule words and base; the rule then refers to the result's own function copy.
void CopyAlertRule(const zvivs_alert_info_t& src, zvivs_alert_info_t& dst);

// 0 and the document, or -2 (the document unchanged) for an empty path, an unreadable file or text
// that is not exactly one JSON value.
int32_t GetJsonFromFile(const std::string& path, nlohmann::json& doc);

}  // namespace zvai
