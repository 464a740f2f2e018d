// Pieces the statistics services share: the local clock, the overlay line through the
// application adapter, and the per-channel statistic switches of the flow configurations
// ("TrafficFlowStat", "RoadFlowStat").
#pragma once

#include <json/value.h>

#include <cstdint>
#include <ctime>
#include <map>

namespace Zorvan {
namespace Intelli {

// Local wall-clock seconds, counted as if they were UTC (the rows' time base).
std::time_t localClockSeconds();

// The update interval of the object and road flows in seconds: the program's "FlowStat"
// setting, 60 at the least.
int flowStatInterval();

// The overlay text of a kind on a channel; an empty text clears it.
void sendOverlayText(unsigned channel, int kind, const Json::Value& widget,
                     const std::string& text);

// Channel -> preset -> enabled kinds (1 people, 2 motor vehicles, 4 non-motor vehicles).
typedef std::map<uint32_t, std::map<uint32_t, int32_t>> StatEnableMap;

// The verify procedure of a flow configuration: an array with a non-null entry, every
// non-null entry with "StatWithoutLane" and an array "Config"; otherwise bit 0x20 of result.
void verifyFlowStatConfig(const Json::Value& config, int& result, const char* who);
// The switches of a flow configuration; withHuman: "Human" counts people (else it is refused).
StatEnableMap parseStatEnable(const Json::Value& config, bool withHuman, const char* who);
// Whether the switches allow a count of the kinds for channel and preset.
bool statEnabled(const StatEnableMap& map, uint32_t channel, uint32_t preset, int32_t typeMask);

// Whether a list of rule types holds the type.
bool rulesHold(const Json::Value& rules, const char* type);
// The default of a flow configuration: per channel every kind counted without lane, none
// enabled, on preset 0.
Json::Value defaultFlowStatConfig(int channels);
// Appends the kinds "Vehicle", "NonMotor" and "Human" of a preset, not enabled, to the "Config"
// of a channel's entry.
void appendFlowStatKinds(Json::Value& entry, int preset);

}  // namespace Intelli
}  // namespace Zorvan
