#include "app/infra/NameValue.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include "shared/base/Time.h"

using namespace Zorvan::Infra;

namespace {
// The one-second period that starts at t's second, with the given enable value; false at the
// day's last second, since a period does not run across midnight.
bool periodOfSecond(const CTime& t, int enable, TimeSectionPeriod* out) {
    const int second = t.hour * 3600 + t.minute * 60 + t.second;
    if (second + 1 >= 24 * 3600) return false;
    *out = {enable,           second / 3600,       second / 60 % 60,
            second % 60,      (second + 1) / 3600, (second + 1) / 60 % 60,
            (second + 1) % 60};
    return true;
}
bool sameSecond(const CTime& a, const CTime& b) {
    return a.wday == b.wday && a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}
}  // namespace

TEST(NameValue_Lookup, byNameAndValue) {
    const NameValue table[] = {{"enable", 1}, {"Mode", 7}, {"other", 7}, {"", 0}, {nullptr, 9}};
    const NameValue empty[] = {{nullptr, 0}};
    EXPECT_EQ(getIndex(table, "enable"), 0);
    EXPECT_EQ(getIndex(table, "Enable"), -1);  // case-sensitive
    EXPECT_EQ(getIndex(table, ""), 3);
    EXPECT_EQ(getIndex(table, 7), 1);   // the first of duplicate values
    EXPECT_EQ(getIndex(table, 9), -1);  // the end row is no row
    EXPECT_EQ(getIndex(table, 0), 3);   // equal, not merely smaller than a row's value
    EXPECT_EQ(getIndex(empty, "enable"), -1);
    EXPECT_EQ(getIndex(empty, 0), -1);
    EXPECT_EQ(getIndex(nullptr, "enable"), -1);
    EXPECT_EQ(getIndex(nullptr, 1), -1);
    EXPECT_EQ(getIndex(table, static_cast<const char*>(nullptr)), -1);
}

namespace {
Json::Value week(const std::string& period) {
    Json::Value all(Json::arrayValue);
    for (int d = 0; d < 7; ++d) {
        Json::Value day(Json::arrayValue);
        for (int p = 0; p < 6; ++p) day.append(p == 0 ? period : "0 00:00:00-00:00:00");
        all.append(day);
    }
    return all;
}
}  // namespace

TEST(NameValue_TimeSection, parseAndMatch) {
    WeekTimeSections sections{};
    ASSERT_TRUE(parseTimeSection(sections, week("1 08:00:00-12:00:00")));
    EXPECT_EQ(sections[3][0].enable, 1);
    EXPECT_EQ(sections[0][0].startHour, 8);  // Sunday is read too
    EXPECT_EQ(sections[6][0].endHour, 12);
    EXPECT_EQ(sections[3][0].startHour, 8);
    EXPECT_EQ(sections[3][0].endHour, 12);
    int enable = -1;
    EXPECT_TRUE(inTimeSection(sections, 3, 8 * 3600, &enable));
    EXPECT_EQ(enable, 1);
    EXPECT_TRUE(inTimeSection(sections, 3, 12 * 3600 - 1, &enable));
    EXPECT_FALSE(inTimeSection(sections, 3, 12 * 3600, &enable));  // the end is not inside
    EXPECT_EQ(enable, 0);
    EXPECT_FALSE(inTimeSection(sections, 3, 8 * 3600 - 1, &enable));

    // Enable 2 comes back as 2; disabled and inverted periods never match.
    sections[0][1] = {2, 13, 0, 0, 14, 0, 0};
    sections[0][2] = {0, 0, 0, 0, 23, 59, 59};
    sections[0][3] = {1, 20, 0, 0, 19, 0, 0};
    sections[0][4] = {3, 15, 0, 0, 15, 0, 30};                        // the end's seconds count
    EXPECT_TRUE(inTimeSection(sections, 7, 13 * 3600 + 5, &enable));  // weekday modulo 7
    EXPECT_EQ(enable, 2);
    EXPECT_FALSE(inTimeSection(sections, 0, 19 * 3600 + 30, &enable));
    EXPECT_TRUE(inTimeSection(sections, 0, 15 * 3600 + 10, &enable));
    EXPECT_EQ(enable, 3);
    inTimeSection(sections, &enable);  // today: runs on the real clock without a fixed outcome

    // On the real clock: a period of the current second on every day matches now (looked at
    // again when the second turned meanwhile).
    for (int tries = 0; tries < 5; ++tries) {
        const CTime before = CTime::getCurrentTime();
        TimeSectionPeriod period;
        if (!periodOfSecond(before, 5, &period)) continue;
        WeekTimeSections now{};
        for (auto& day : now) day[5] = period;
        enable = 0;
        const bool inside = inTimeSection(now, &enable);
        if (!sameSecond(before, CTime::getCurrentTime())) continue;
        EXPECT_TRUE(inside);
        EXPECT_EQ(enable, 5);
        break;
    }
}

TEST(NameValue_TimeSection, rejectsShortOrMissingTexts) {
    WeekTimeSections sections{};
    EXPECT_FALSE(parseTimeSection(sections, week("1 08:00-12:00")));     // five numbers
    EXPECT_FALSE(parseTimeSection(sections, week("1 08:00:00-12:00")));  // six numbers
    Json::Value partial = week("1 08:00:00-12:00:00");
    partial[2].resize(3);
    EXPECT_FALSE(parseTimeSection(sections, partial));
    EXPECT_EQ(sections[1][5].enable, 0);
    EXPECT_EQ(sections[1][0].startHour, 8);  // days before the gap stay filled
    EXPECT_FALSE(parseTimeSection(sections, Json::Value("not an array")));
    EXPECT_FALSE(parseTimeSection(sections, Json::Value(Json::objectValue)));
    // A document with objects where the days are: no throw, only a refusal.
    Json::Value object(Json::objectValue);
    object["monday"] = week("1 08:00:00-12:00:00")[0];
    EXPECT_FALSE(parseTimeSection(sections, object));
    Json::Value objectDays(Json::arrayValue);
    for (int d = 0; d < 7; ++d) objectDays.append(object);
    EXPECT_FALSE(parseTimeSection(sections, objectDays));
}

TEST(NameValue_TimeSection, readsEveryFieldInItsPlace) {
    WeekTimeSections sections{};
    ASSERT_TRUE(parseTimeSection(sections, week("4 08:15:30-12:45:10")));
    const TimeSectionPeriod& p = sections[5][0];
    EXPECT_EQ(p.enable, 4);
    EXPECT_EQ(p.startHour, 8);
    EXPECT_EQ(p.startMinute, 15);
    EXPECT_EQ(p.startSecond, 30);
    EXPECT_EQ(p.endHour, 12);
    EXPECT_EQ(p.endMinute, 45);
    EXPECT_EQ(p.endSecond, 10);
    EXPECT_EQ(sections[5][1].enable, 0);
}

TEST(NameValue_TimeSection, realClockReadsTodaysRow) {
    // The current second is enabled on every day, today with its own enable value: another
    // day's row would answer with the other value.
    for (int tries = 0; tries < 5; ++tries) {
        const CTime before = CTime::getCurrentTime();
        TimeSectionPeriod period;
        if (!periodOfSecond(before, 6, &period)) continue;
        WeekTimeSections now{};
        for (auto& day : now) day[2] = period;
        now[before.wday % 7][2].enable = 9;
        int enable = 0;
        const bool inside = inTimeSection(now, &enable);
        if (!sameSecond(before, CTime::getCurrentTime())) continue;
        EXPECT_TRUE(inside);
        EXPECT_EQ(enable, 9);
        return;
    }
}
