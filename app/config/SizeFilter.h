// Size filters, point lists, tracks and object look-ups between the configuration grid
// (8192 x 8192) and the algorithm grid (1024 x 1024): a coordinate c becomes c / 8.
#pragma once

#include "app/config/AlgRecords.h"
#include "app/config/ValueRefusal.h"

#include <json/json.h>

#include <string>

namespace Zorvan {
namespace Intelli {

// Builds a size-filter record from a "SizeFilter" object; 1 with *filter set, 0 (nothing
// allocated) for an unknown "Type" or "MeasureMode".
int GetSizeFilterNew(AlgSizeFilter** filter, const Json::Value& sizeFilter);
// The values of a "SizeFilter" object (named `path` in the refusal) that GetSizeFilterNew and
// the rules' older filter read: sizes and calibration centres on the grid (metric sizes in metres),
// areas and ratios as numbers, a known "MeasureMode", the three switches as booleans or 0 and 1.
// A filter left out passes; "Type" is looked up by each reader in its own table.
bool checkSizeFilter(const Json::Value& sizeFilter, const std::string& path,
                     CValueRefusal& refusal);
// Frees the record and its box lists; sets the holder to null.
void freeSizeFilter(AlgSizeFilter** filter);

// [[x, y], ...] into a point array (divided by 8 / unscaled); an empty list changes nothing.
bool getPolygonPoints(AlgPointArray* points, const Json::Value& list);
bool getPolygonPointsRaw(AlgPointArray* points, const Json::Value& list);
bool freePolygonPoints(AlgPointArray* points);

// Points one configured point list may hold; a longer list cannot be taken (the rule classes
// leave it empty).
constexpr unsigned kPointListLimit = 1024;
// The first point list ([[x, y], ...]) in the document, at any depth of its objects and arrays,
// with more than `limit` points: true with the name of the member that holds it and its point
// count; false when every list fits.
bool findLongPointList(const Json::Value& doc, unsigned limit, std::string& member,
                       unsigned& points);

const AlgObjectRecord* findObjectById(const AlgObjectRecord* objects, int count, uint32_t id);
void fillObjectTrack(Json::Value& out, const AlgObjectRecord& object);
void fillCalibrateResult(Json::Value& out, const AlgObjectRecord& object);

}  // namespace Intelli
}  // namespace Zorvan
