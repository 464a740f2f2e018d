// A week of time sections (7 days x 6 sections) between the array form and the text form
// "%d %02d:%02d:%02d-%02d:%02d:%02d#" used by configurations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zorvan {
namespace Intelli {

struct TimeSectionItem {
    int32_t enable;
    int32_t beginHour;
    int32_t beginMinute;
    int32_t beginSecond;
    int32_t endHour;
    int32_t endMinute;
    int32_t endSecond;
};

enum { timeSectionsPerWeek = 42 };

void getDefaultTimeSections(std::string& text);
void timeSectionsToText(const TimeSectionItem* sections, int count, std::string& text);
// Reads at most min(42, count) sections.
void textToTimeSections(const char* text, TimeSectionItem* sections, int count);
bool isTextTerminated(const char* buffer, size_t length);

}  // namespace Intelli
}  // namespace Zorvan
