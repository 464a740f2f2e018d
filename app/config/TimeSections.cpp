#include "app/config/TimeSections.h"

#include <cstdio>
#include <cstring>

namespace Zorvan {
namespace Intelli {

void getDefaultTimeSections(std::string& text) {
    for (int day = 0; day < 7; ++day) {
        text += "1 00:00:00-23:59:59#";
        for (int i = 0; i < 5; ++i) text += "0 00:00:00-23:59:59#";
    }
}

void timeSectionsToText(const TimeSectionItem* sections, int count, std::string& text) {
    if (count != timeSectionsPerWeek) getDefaultTimeSections(text);
    if (sections == nullptr) return;
    char entry[96];
    for (int i = 0; i < count; ++i) {
        const TimeSectionItem& s = sections[i];
        std::snprintf(entry, sizeof(entry), "%d %02d:%02d:%02d-%02d:%02d:%02d#", s.enable,
                      s.beginHour, s.beginMinute, s.beginSecond, s.endHour, s.endMinute,
                      s.endSecond);
        text += entry;
    }
}

namespace {
// Two digits at p, tens first, as the text form writes them (no validation); 0 past the end.
int twoDigits(const char* text, size_t length, size_t p) {
    if (p + 1 >= length) return 0;
    return (text[p] - '0') * 10 + (text[p + 1] - '0');
}
}  // namespace

void textToTimeSections(const char* text, TimeSectionItem* sections, int count) {
    if (text == nullptr || sections == nullptr) return;
    const size_t length = std::strlen(text);
    const int wanted = count < timeSectionsPerWeek ? count : timeSectionsPerWeek;
    size_t index = 0;
    for (int i = 0; i < wanted && index < length; ++i) {
        TimeSectionItem& s = sections[i];
        s.enable = text[index] - '0';
        s.beginHour = twoDigits(text, length, index + 2);
        s.beginMinute = twoDigits(text, length, index + 5);
        s.beginSecond = twoDigits(text, length, index + 8);
        s.endHour = twoDigits(text, length, index + 11);
        s.endMinute = twoDigits(text, length, index + 14);
        s.endSecond = twoDigits(text, length, index + 17);
        const char* next = std::strchr(text + index, '#');
        if (next == nullptr) break;
        index = static_cast<size_t>(next - text) + 1;
    }
}

bool isTextTerminated(const char* buffer, size_t length) {
    if (buffer == nullptr || length == 0 || buffer[0] == 0) return false;
    return std::memchr(buffer, 0, length) != nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan
