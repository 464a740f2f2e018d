// Definitions and conversions shared by the overlay texts, the traffic business lines, the
// statistics lines and the snapshot rules: capture times, fields of "|"-separated texts, vehicle
// classes, the cached software version and the language walk over a document (the colour codes
// are the rules' colour table's). They keep no state but the cached software version; the
// overlay, the lowest of the libraries that use them, holds them. (The scene and rule capability
// setters are CSceneCapSetting::set and CRuleCapSetting::set of the framework.)
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/analyser/RecordServices.h"
#include "app/rules/ColorTable.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

// When a picture was taken: local calendar time and milliseconds (0..999).
struct CaptureTime {
    Infra::CTime time;
    int milliSecond = 0;
};
// extra "CapTime" (seconds, used when above 1); else data "UTC" with "UTCMS"; else now.
CaptureTime getCapTime(const Json::Value& data, const Json::Value& extra);

// Appends field n (from 0) of the "|"-separated text to out: 0; -1 for a null text or a negative
// n; -2 when the text has fewer than n + 1 fields.
int getSeparatedField(const char* text, int n, std::string& out);

enum {
    vehicleClassMotor = 0,
    vehicleClassNonMotor = 1,
    vehicleClassPedestrian = 2,
    vehicleClassNone = 3
};
// 3 for an empty category, 2 "Passerby", 1 the non-motor categories, 0 any other.
int getVehicleCategoryClass(const std::string& category);
// 1 (large vehicle) for a yellow, double-yellow or large new-energy plate on a vehicle other than
// a motorcycle; 2 (small vehicle) otherwise.
int getVehicleSizeClass(const Json::Value& data);

// The product's software version, asked from the product definition until it is known.
const std::string& getCachedSoftwareVersion();

struct TrafficRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
bool isValidRect(const TrafficRect& rect);

// Walks the document depth first (members in name order) and re-translates every text member that
// a field matches (later fields see the new text); true.
bool translateJsonTexts(Json::Value& document, const std::vector<LanguageTextField>& fields);

}  // namespace Intelli
}  // namespace Zorvan
