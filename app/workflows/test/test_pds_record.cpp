/*
 * Checks the analysis result record byte by byte, along with the rules that choose its contents
 * and decide when a vehicle counts as parked. The writers fill a plain byte buffer, which is read
 * back through literal offsets, so a field that moves in the structs fails here instead of moving
 * unnoticed on both sides. Writers run in a fixed order: init, alarm entries, cascade entries,
 * then the track list, with running totals kept in the 92-byte head. The parking tests need no
 * record: they push box centres into a ring and carry one state from frame to frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/workflows/pds_record.h"
#include "platform/osa/osa.h"

namespace {

// Reads the record the way the analysis service layer does: from the published offsets only.
uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened to unsigned before its shift; a plain uint8_t would promote to int, and
    // a top byte of 0x80 or more shifted by 24 would reach the sign bit. The lowest address holds
    // the lowest byte, whatever the host's byte order.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Signed on purpose, because box coordinates may be negative: the bytes FF FF come back as -1, not
// 65535.
int16_t rd16(const std::vector<uint8_t>& b, size_t at) {
    return int16_t(uint16_t(b[at]) | uint16_t(b[at + 1]) << 8);
}
// Stops at the first NUL or after `room` bytes, whichever comes first. A field written without its
// terminator therefore shows up as a string of full `room` length and fails the comparison,
// instead of reading on into the next field.
std::string text(const std::vector<uint8_t>& b, size_t at, size_t room) {
    return std::string(reinterpret_cast<const char*>(&b[at]),
                       strnlen(reinterpret_cast<const char*>(&b[at]), room));
}

// A buffer with an initialised record on it. rzt holds a raw pointer into buf, so buf must not be
// resized, and a copied Rec would still write into the original's buffer.
struct Rec {
    std::vector<uint8_t> buf;
    PDS_RZT rzt;
    // The default size is 92 + 8320 + 112 + 5432 = 13956 bytes: the head, 32 alarm entries, 4
    // cascade entries and a full track list. The 0xEE fill exposes bytes that a writer should have
    // zeroed but left untouched.
    explicit Rec(size_t cap = 92 + 32 * 260 + 4 * 28 + 5432) : buf(cap, 0xEE) {
        rzt = PDS_RZT{buf.data(), uint32_t(cap), 3};
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(0, PDS_rztInit(&rzt, 123456, 77));
    }
};

// Nearly every field gets a value of its own, so two swapped fields cannot pass. The record starts
// zeroed, which the tests rely on for the bytes that are not set here.
PDS_VEHICLE_REC sampleVehicle() {
    PDS_VEHICLE_REC v{};
    v.alarmState = 1;
    v.objState = 2;
    v.typeMask = 3;
    v.objId = 4242;
    v.vehicleType = 5;
    v.logo = 6;
    v.confidence = 87;
    v.color = 9;
    v.series = 10;
    v.year = 2020;
    v.box = {100, 200, 300, 400};
    v.plateType = 70;
    v.plateColor = 2;
    v.plateBox = {150, 350, 250, 380};
    strcpy(v.plateText, "AB123CD");
    // Three letters without a terminator; the reader has to take exactly three bytes.
    memcpy(v.country, "DEU", 3);
    v.plateConfidence = 91;
    v.plateEncoding = 0;
    v.pan = 1800;
    v.tilt = 300;
    v.zoom = 40;
    v.taskType = 7;
    return v;
}

TEST(PdsRecord, alarmEntryCarriesTheHeadAndTheVehicleRecordAtTheirOffsets) {
    Rec r;
    PDS_ALARM_HEAD h{};
    h.ruleId = 11;
    h.ruleType = 2;
    h.alarmWord = 1;
    h.index = 3;
    h.detectState = 4;
    // 4242 is 0x1092, so the text is made of 3, 001A, 00001092 and 00001234: 21 characters,
    // leaving room for the terminator in the 24-byte field.
    PDS_makeUuid(3, 4242, 0x1234, h.uuid);
    const PDS_VEHICLE_REC v = sampleVehicle();
    ASSERT_EQ(0, PDS_rztAddAlarm(&r.rzt, &h, &v));
    const auto& b = r.buf;
    // The first word counts what follows the head and leaves the head's own 92 bytes out: one
    // alarm entry gives 260, not 352.
    EXPECT_EQ(260u, rd32(b, 0));
    EXPECT_EQ(0u, rd32(b, 4));
    EXPECT_EQ(1u, rd32(b, 8));
    EXPECT_EQ(123456u, rd32(b, 16));
    EXPECT_EQ(77u, rd32(b, 20));
    // These bytes were 0xEE before, so zeros here prove that init cleared the rest of the head.
    for (size_t i = 24; i < 92; ++i) ASSERT_EQ(0, b[i]) << i;
    const size_t e = 92;
    EXPECT_EQ(11u, rd32(b, e));
    EXPECT_EQ(2u, rd32(b, e + 4));
    EXPECT_EQ(1u, rd32(b, e + 8));
    EXPECT_EQ(3u, rd32(b, e + 12));
    EXPECT_EQ(4u, rd32(b, e + 16));
    EXPECT_EQ(0u, rd32(b, e + 20));
    EXPECT_EQ("3001A0000109200001234", text(b, e + 24, 24));
    // The entry's own head takes six words and the 24-byte uuid, 48 bytes together; the vehicle
    // record fills the remaining 212 of the 260.
    const size_t w = e + 48;
    EXPECT_EQ(1u, rd32(b, w));
    EXPECT_EQ(2u, rd32(b, w + 4));
    EXPECT_EQ(3u, rd32(b, w + 8));
    EXPECT_EQ(4242u, rd32(b, w + 12));
    EXPECT_EQ(5, rd16(b, w + 16));
    EXPECT_EQ(6, rd16(b, w + 18));
    EXPECT_EQ(87, rd16(b, w + 20));
    EXPECT_EQ(9u, rd32(b, w + 24));
    EXPECT_EQ(10, rd16(b, w + 28));
    EXPECT_EQ(2020, rd16(b, w + 30));
    EXPECT_EQ(100, rd16(b, w + 32));
    EXPECT_EQ(400, rd16(b, w + 38));
    EXPECT_EQ(70, rd16(b, w + 40));
    EXPECT_EQ(2, rd16(b, w + 42));
    EXPECT_EQ(150, rd16(b, w + 44));
    EXPECT_EQ(380, rd16(b, w + 50));
    EXPECT_EQ("AB123CD", text(b, w + 52, 64));
    // The 64 bytes between the plate text (52 to 115) and the country (from 180) must be written
    // as zero, not skipped, or the 0xEE fill would show.
    for (size_t i = w + 116; i < w + 180; ++i) ASSERT_EQ(0, b[i]) << i;
    EXPECT_EQ("DEU", std::string(reinterpret_cast<const char*>(&b[w + 180]), 3));
    EXPECT_EQ(91, rd16(b, w + 192));
    EXPECT_EQ(0, rd16(b, w + 194));
    EXPECT_EQ(1800u, rd32(b, w + 196));
    EXPECT_EQ(300u, rd32(b, w + 200));
    EXPECT_EQ(40u, rd32(b, w + 204));
    // The task type is a single byte, so its neighbour is checked too: a wider write or a skipped
    // byte would be seen there.
    EXPECT_EQ(7, b[w + 208]);
    EXPECT_EQ(0, b[w + 209]);
    // A uuid that fills its 24 characters (as "SGTS" may bring it) keeps 23 and ends in NUL.
    std::memcpy(h.uuid, "ABCDEFGHIJKLMNOPQRSTUVWX", PDS_UUID_BYTES);
    ASSERT_EQ(0, PDS_rztAddAlarm(&r.rzt, &h, &v));
    // The second entry starts at 92 + 260 = 352, directly behind the first with no padding.
    const size_t e2 = e + PDS_ALARM_ENTRY_BYTES;
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVW", text(b, e2 + 24, 24));
    EXPECT_EQ(0, b[e2 + 24 + 23]);
    EXPECT_EQ(1u, rd32(b, e2 + 48)) << "the vehicle record follows unchanged";
}

TEST(PdsRecord, uuidIsChannelTypeIdAndTimeInHex) {
    char u[PDS_UUID_BYTES];
    // Id and time are padded to eight hex digits each, while the channel is not padded: 0x1F3 is
    // cut to F3 and gives two digits, channel 2 gives one. The text is thus 21 or 22 characters
    // long.
    PDS_makeUuid(0x1F3, 0xABCDEF, 0xFFFFFFFF, u);
    EXPECT_STREQ("F3001A00ABCDEFFFFFFFFF", u);  // the channel's low byte, 22 characters
    PDS_makeUuid(2, 1, 2, u);
    EXPECT_STREQ("2001A0000000100000002", u);
    // The whole field goes into the record: nothing of what it held before stays behind the text.
    memset(u, 'x', sizeof u);
    PDS_makeUuid(2, 1, 2, u);
    // Starts at the terminator itself: with 21 characters of text, bytes 21 to 23 must all be
    // zero.
    for (size_t i = strlen(u); i < sizeof u; ++i) EXPECT_EQ(0, u[i]) << i;
}

// A refused call returns -1 and must leave the totals and the bytes behind the record as they
// were. Each block sets up a different reason for refusal.
TEST(PdsRecord, writersRefuseWhatTheRecordCannotHold) {
    const PDS_VEHICLE_REC v{};
    const PDS_ALARM_HEAD h{};
    {
        SCOPED_TRACE("the 33rd alarm entry");
        Rec r;
        for (int i = 0; i < 32; ++i) ASSERT_EQ(0, PDS_rztAddAlarm(&r.rzt, &h, &v));
        // Refused by the entry count, not by space: after 32 entries the default buffer still has
        // 112 + 5432 = 5544 bytes free, enough for many more.
        EXPECT_EQ(-1, PDS_rztAddAlarm(&r.rzt, &h, &v));
        EXPECT_EQ(32u, rd32(r.buf, 8));
        EXPECT_EQ(32u * 260, rd32(r.buf, 0));
    }
    {
        SCOPED_TRACE("room for one entry only");
        // After the head and one entry 10 bytes remain, fewer than an alarm entry (260), a cascade
        // entry (28) or the 32-byte head of even an empty track list needs.
        Rec r(92 + 260 + 10);
        ASSERT_EQ(0, PDS_rztAddAlarm(&r.rzt, &h, &v));
        EXPECT_EQ(-1, PDS_rztAddAlarm(&r.rzt, &h, &v));
        const PDS_CASCADE_ENTRY c{};
        EXPECT_EQ(-1, PDS_rztAddCascade(&r.rzt, &c));
        EXPECT_EQ(-1, PDS_rztAddTrackList(&r.rzt, nullptr, 0));
        EXPECT_EQ(0xEE, r.buf[92 + 260]);  // nothing written past the room
    }
    {
        SCOPED_TRACE("entries keep their place before cascade entries and the track list");
        Rec r;
        const PDS_CASCADE_ENTRY c{1, 2, 3, 4, 5, {1, 2, 3, 4}};
        // A cascade entry is accepted without any alarm entry before it, but from then on alarm
        // entries are refused, since they would have to lie in front of it.
        ASSERT_EQ(0, PDS_rztAddCascade(&r.rzt, &c));
        EXPECT_EQ(-1, PDS_rztAddAlarm(&r.rzt, &h, &v));
        // An empty list is still written as its 32-byte head and closes the record: a further
        // cascade entry or a second list is refused. The total is then 28 + 32 = 60.
        ASSERT_EQ(0, PDS_rztAddTrackList(&r.rzt, nullptr, 0));
        EXPECT_EQ(-1, PDS_rztAddCascade(&r.rzt, &c));
        EXPECT_EQ(-1, PDS_rztAddTrackList(&r.rzt, nullptr, 0));
        EXPECT_EQ(28u + 32u, rd32(r.buf, 0));
        EXPECT_EQ(1u, rd32(r.buf, 12));
        EXPECT_EQ(3u, rd32(r.buf, 92 + 8));
        EXPECT_EQ(4, rd16(r.buf, 92 + 26));
    }
    {
        SCOPED_TRACE("a buffer without room for the head");
        // 40 bytes are less than the 92 of the head, so init itself has to fail.
        uint8_t small[40];
        PDS_RZT r{small, sizeof small, 0};
        EXPECT_EQ(-1, PDS_rztInit(&r, 0, 0));
    }
}

// The report of a one-off analysis carries 2 at byte 20 of its head; cascade entries follow the
// alarm entries word by word and are counted one by one.
TEST(PdsRecord, cascadeEntriesFollowTheAlarmEntriesWordByWord) {
    Rec r;
    PDS_ALARM_HEAD h{};
    h.word20 = 2;
    const PDS_VEHICLE_REC v{};
    ASSERT_EQ(0, PDS_rztAddAlarm(&r.rzt, &h, &v));
    EXPECT_EQ(2u, rd32(r.buf, 92 + 20));
    // The -1 makes sure that box values keep their sign on the way through the record.
    const PDS_CASCADE_ENTRY cascade[] = {{11, 12, 13, 14, 15, {-1, 2, 300, 1023}},
                                         {21, 22, 23, 24, 25, {5, 6, 7, 8}}};
    for (const PDS_CASCADE_ENTRY& c : cascade) ASSERT_EQ(0, PDS_rztAddCascade(&r.rzt, &c));
    EXPECT_EQ(2u, rd32(r.buf, 12));
    EXPECT_EQ(260u + 2 * 28, rd32(r.buf, 0));
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Entry 0 lies at 352 and entry 1 at 380, right behind the single alarm entry.
        const size_t at = 92 + 260 + 28 * i;
        const PDS_CASCADE_ENTRY& c = cascade[i];
        EXPECT_EQ(c.ruleId, rd32(r.buf, at));
        EXPECT_EQ(c.ruleType, rd32(r.buf, at + 4));
        EXPECT_EQ(c.objId, rd32(r.buf, at + 8));
        EXPECT_EQ(c.vehicleType, rd32(r.buf, at + 12));
        EXPECT_EQ(c.trackState, rd32(r.buf, at + 16));
        EXPECT_EQ(c.box.left, rd16(r.buf, at + 20));
        EXPECT_EQ(c.box.top, rd16(r.buf, at + 22));
        EXPECT_EQ(c.box.right, rd16(r.buf, at + 24));
        EXPECT_EQ(c.box.bottom, rd16(r.buf, at + 26));
    }
}

// Of 204 entries the first three are skipped, each for a different zero field, which leaves 201
// candidates. The limit cuts these to 150, and the return value counts the entries written, not
// those offered.
TEST(PdsRecord, trackListSkipsEmptyEntriesAndStopsBefore5432Bytes) {
    Rec r;
    std::vector<PDS_TRACK_ENTRY> in;
    in.push_back({0, 2, 1, {0, 0, 10, 10}});        // no id
    in.push_back({5, 0, 1, {0, 0, 10, 10}});        // no state
    in.push_back({6, 2, 0, {0, 0, 10, 10}});        // no region
    in.push_back({7, 2, 1, {100, 200, 300, 260}});  // kept
    for (uint32_t i = 0; i < 200; ++i) in.push_back({1000 + i, 1, 2, {0, 0, 2, 2}});
    EXPECT_EQ(150, PDS_rztAddTrackList(&r.rzt, in.data(), uint32_t(in.size())));
    // 32 + 150 * 36 is exactly 5432, so the limit itself may be reached; a 151st entry would make
    // 5468.
    const uint32_t len = 32 + 150 * 36;
    EXPECT_LE(len, 5432u);
    // With no other entries in the record, the track list's length and the total are the same
    // number.
    EXPECT_EQ(len, rd32(r.buf, 4));
    EXPECT_EQ(len, rd32(r.buf, 0));
    const size_t l = 92;
    EXPECT_EQ(116, r.buf[l]);
    EXPECT_EQ(int16_t(len), rd16(r.buf, l + 2));
    // The count has a single byte, which is enough because the length limit stops the list at 150.
    EXPECT_EQ(150, r.buf[l + 4]);
    // the rest of the head is zero, whatever the slot's buffer held before
    EXPECT_EQ(0, r.buf[l + 1]);
    for (size_t i = l + 5; i < l + 32; ++i) ASSERT_EQ(0, r.buf[i]) << i;
    const size_t t = l + 32;
    EXPECT_EQ(0u, rd32(r.buf, t));
    EXPECT_EQ(1, r.buf[t + 4]);
    EXPECT_EQ(16, r.buf[t + 8]);
    EXPECT_EQ(28, rd16(r.buf, t + 10));
    EXPECT_EQ(7u, rd32(r.buf, t + 12));
    EXPECT_EQ(2, r.buf[t + 16]);
    EXPECT_EQ(0x01001084u, rd32(r.buf, t + 20));
    EXPECT_EQ(0, r.buf[t + 24]);
    // Tracks carry centre and half size, each times 8, instead of corners. The box (100,
    // 200)-(300, 260) has its centre at (200, 230) and half sizes 100 and 30, giving 1600, 1840,
    // 800 and 240.
    EXPECT_EQ(200 * 8, rd16(r.buf, t + 28));
    EXPECT_EQ(230 * 8, rd16(r.buf, t + 30));
    EXPECT_EQ(100 * 8, rd16(r.buf, t + 32));
    EXPECT_EQ(30 * 8, rd16(r.buf, t + 34));
    EXPECT_EQ(1148u, rd32(r.buf, t + 36 * 149 + 12));  // id 7, then 1000 ... 1148
}

// The idle entry takes the place of an alarm entry, counts as one and has the same 260 bytes. The
// return value is the number of entries added, so 0 means that the record already had one and was
// left alone.
TEST(PdsRecord, idleEntryOnlyInARecordWithoutEntries) {
    {
        Rec r;
        // With 0 as the second argument the 99 and 3 are not used: the entry carries rule id 0 and
        // type 1. With 1, as in the next block, the given id and type are written.
        EXPECT_EQ(1, PDS_rztAddIdle(&r.rzt, 0, 99, 3));
        EXPECT_EQ(0u, rd32(r.buf, 92));
        EXPECT_EQ(1u, rd32(r.buf, 96));
        EXPECT_EQ(0u, rd32(r.buf, 100));
        EXPECT_EQ(7u, rd32(r.buf, 108));
        EXPECT_EQ(260u, rd32(r.buf, 0));
        EXPECT_EQ(1u, rd32(r.buf, 8));
    }
    {
        Rec r;
        EXPECT_EQ(1, PDS_rztAddIdle(&r.rzt, 1, 12, 4));
        EXPECT_EQ(12u, rd32(r.buf, 92));
        EXPECT_EQ(4u, rd32(r.buf, 96));
        EXPECT_EQ(0, PDS_rztAddIdle(&r.rzt, 1, 12, 4));
        EXPECT_EQ(1u, rd32(r.buf, 8));
    }
}

TEST(PdsRecord, reportBoxIsTheLowerKnownPartBox) {
    // Lower in the image means a larger top + bottom: a has 140, b 60 and lowB 160. Mask bits 4
    // and 8 say whether the first and the second part box are known; a flag of 0 gives the whole
    // box whatever the mask says.
    const PDS_RECT box{0, 0, 100, 100}, a{10, 60, 20, 80}, b{10, 20, 20, 40}, lowB{10, 70, 20, 90};
    struct Case {
        int flag;
        uint32_t mask;
        PDS_RECT p4096, p4097, want;
    } cases[] = {
        {0, 1 | 4 | 8, a, lowB, box},
        {1, 1, a, b, box},
        {1, 1 | 4, a, b, a},
        {1, 1 | 8, a, b, b},
        {1, 1 | 4 | 8, a, b, a},
        {1, 1 | 4 | 8, a, lowB, lowB},
        {1, 1 | 4 | 8, a, a, a},
        // Equally low (top + bottom 140 each): the part box of sub-type 4096.
        {1, 1 | 4 | 8, a, PDS_RECT{30, 50, 40, 90}, a},
    };
    for (const Case& c : cases) {
        const PDS_RECT got = PDS_getReportRect(c.flag, c.mask, box, c.p4096, c.p4097);
        // Top and bottom are enough to tell the candidates apart, since no two different boxes in
        // the table share both values.
        EXPECT_EQ(c.want.top, got.top) << c.flag << " " << c.mask;
        EXPECT_EQ(c.want.bottom, got.bottom);
    }
}

// The table walks the position limit first and the text sources after it. A refused plate must
// leave text and type mask untouched; an accepted one adds 2 to the mask, turning 1 into 3.
TEST(PdsRecord, plateIsAttachedBelowTheUpperThirdWithItsTextBoundedAndTerminated) {
    // An all-zero long text means that there is none, and the short one is used with encoding 0. A
    // long text that is present replaces the short one and sets encoding 1.
    char t16[16], t64[64], empty64[64] = {};
    memset(t16, 'A', sizeof t16);  // no terminator within the plug-in's 16 bytes
    memset(t64, 'Z', sizeof t64);
    struct Case {
        int16_t plateBottom;
        const char* text16;
        const char* text64;
        int kept;
        std::string text;
        uint16_t encoding;
    } cases[] = {
        {133, "X1", empty64, 0, "", 0},                   // bottom = top + height / 3: upper third
        {134, "X1", empty64, 1, "X1", 0},                 // just below
        {300, t16, empty64, 1, std::string(15, 'A'), 0},  // cut to 15 + terminator
        {300, "X1",
         "\xE4\xBA\xAC"
         "A1",
         1,
         "\xE4\xBA\xAC"
         "A1",
         1},  // the long text wins
        {300, "X1", t64, 1, std::string(63, 'Z'), 1},
    };
    for (const Case& c : cases) {
        PDS_VEHICLE_REC v{};
        v.typeMask = 1;
        // Top 100 and height 100 put the limit at 100 + 100 / 3 = 133 in whole numbers. A plate
        // whose bottom is 133 is dropped, one at 134 is kept.
        v.box = {0, 100, 100, 200};
        PDS_PLATE_IN p{
            {10, 120, 60, c.plateBottom}, 70, 2, 88, {'F', 'R', 'A'}, c.text16, c.text64};
        SCOPED_TRACE(c.plateBottom);
        EXPECT_EQ(c.kept, PDS_attachPlate(&v, &p));
        EXPECT_EQ(c.text, std::string(v.plateText));
        EXPECT_EQ(c.encoding, v.plateEncoding);
        EXPECT_EQ(c.kept ? 3u : 1u, v.typeMask);
        if (c.kept) {
            EXPECT_EQ(70, v.plateType);
        }
    }
    PDS_VEHICLE_REC v{};
    v.typeMask = 1;
    v.box = {0, 0, 100, 100};
    PDS_PLATE_IN flat{{10, 90, 10, 99}, 1, 1, 1, {'C', 'N', 'H'}, "X", empty64};  // no width
    // A plate box without area still returns 1 and its text is taken over, but the plate bit stays
    // out of the mask. The return value alone therefore does not say that the record has a usable
    // plate box.
    EXPECT_EQ(1, PDS_attachPlate(&v, &flat));
    EXPECT_EQ(1u, v.typeMask);
    PDS_PLATE_IN thin{{10, 95, 60, 95}, 1, 1, 1, {'C', 'N', 'H'}, "X", empty64};  // no height
    EXPECT_EQ(1, PDS_attachPlate(&v, &thin));
    EXPECT_EQ(1u, v.typeMask);
    // A shorter plate read later leaves nothing of the longer one in the text field.
    memset(v.plateText, 'Q', sizeof v.plateText);
    EXPECT_EQ(1, PDS_attachPlate(&v, &thin));
    EXPECT_STREQ("X", v.plateText);
    // The field is compared to its very end, because the whole of it is copied into the record and
    // old characters behind the terminator would go along.
    for (size_t i = 1; i < sizeof v.plateText; ++i) EXPECT_EQ(0, v.plateText[i]) << i;
}

TEST(PdsRecord, typeMaskAndTrackerConfidence) {
    EXPECT_EQ(4u, PDS_typeMaskOf(4096));
    EXPECT_EQ(8u, PDS_typeMaskOf(4097));
    EXPECT_EQ(1u, PDS_typeMaskOf(0));
    PDS_VEHICLE_REC v{};
    v.typeMask = 1;
    v.confidence = 39;
    // The limit of 40 is inclusive: 39 fails and 40 passes.
    EXPECT_FALSE(PDS_trackerEligible(&v));
    v.confidence = 40;
    EXPECT_TRUE(PDS_trackerEligible(&v));
    // The confidence stays at 40, so the refusal comes from the mask alone: a part does not
    // qualify for the tracker.
    v.typeMask = 4;
    EXPECT_FALSE(PDS_trackerEligible(&v));
}

// Parking entries take their detect state and box from the snap type, and their index from
// shotIndex. Drive entries write an index of 101 or 102 instead, and detect state 4 with the
// report box.
TEST(PdsRecord, parkingAndDriveEntriesByTheirKind) {
    PDS_ENTRY_SRC src{};
    src.ruleId = 5;
    src.ruleType = 3;
    src.objId = 88;
    // The two boxes differ in top, 20 against 31, so the single value read at offset 34 of the
    // vehicle record tells which of them was used, or 0 if neither was.
    src.box = {10, 20, 30, 40};
    src.reportBox = {11, 31, 29, 39};
    src.taskType = 4;
    src.uuid = "3001A0000005800000001";
    src.alarmState = 1;
    src.shotIndex = 2;
    src.havePtz = 1;
    src.pan = 100;
    src.tilt = 200;
    src.zoom = 3;
    const struct {
        int drive;  // 0 parking by snapType, else the drive kind
        uint32_t snapType, alarmState, index, detectState, wantAlarmState;
        int16_t boxTop;  // 0: no box
    } cases[] = {
        {0, 1, 1, 2, 4, 1, 31}, {0, 2, 2, 2, 1, 2, 20},   {0, 3, 1, 2, 2, 1, 31},
        {0, 9, 1, 2, 0, 1, 0},  {3, 0, 1, 101, 4, 1, 31}, {4, 0, 7, 102, 4, 0, 31},
    };
    for (const auto& c : cases) {
        Rec r;
        PDS_ENTRY_SRC s = src;
        s.snapType = c.snapType;
        s.alarmState = c.alarmState;
        s.driveKind = uint32_t(c.drive);
        ASSERT_EQ(0, c.drive ? PDS_rztAddDriveAlarm(&r.rzt, &s, 999, 55)
                             : PDS_rztAddParkAlarm(&r.rzt, &s, 999, 55));
        SCOPED_TRACE(c.index * 10 + c.snapType);
        // Rec began the record with 123456 and 77; these writers replace both words with the
        // values passed along with the entry.
        EXPECT_EQ(999u, rd32(r.buf, 16));
        EXPECT_EQ(55u, rd32(r.buf, 20));
        EXPECT_EQ(5u, rd32(r.buf, 92));
        EXPECT_EQ(3u, rd32(r.buf, 96));
        EXPECT_EQ(1u, rd32(r.buf, 100));
        EXPECT_EQ(c.index, rd32(r.buf, 104));
        EXPECT_EQ(c.detectState, rd32(r.buf, 108));
        EXPECT_EQ(src.uuid, text(r.buf, 92 + 24, 24));
        const size_t w = 92 + 48;
        EXPECT_EQ(c.wantAlarmState, rd32(r.buf, w));
        EXPECT_EQ(1u, rd32(r.buf, w + 8));
        EXPECT_EQ(88u, rd32(r.buf, w + 12));
        EXPECT_EQ(c.boxTop, rd16(r.buf, w + 34));
        EXPECT_EQ(100u, rd32(r.buf, w + 196));
        EXPECT_EQ(3u, rd32(r.buf, w + 204));
        EXPECT_EQ(4, r.buf[w + 208]);
    }
    // Filled to the limit of 32 entries, so that both kinds of writer are refused by the same
    // record. The head keeps 1 from the last accepted entry, not the 2 of the refused ones.
    Rec full;
    for (int i = 0; i < 32; ++i) ASSERT_EQ(0, PDS_rztAddParkAlarm(&full.rzt, &src, 1, 1));
    std::string said;
    // The hook is a plain function pointer, so the lambda captures nothing and reaches the string
    // through the user pointer.
    OSA_logSetHook([](void* user, int, const char*,
                      const char* text) { *static_cast<std::string*>(user) += text; },
                   &said);
    EXPECT_EQ(-1, PDS_rztAddDriveAlarm(&full.rzt, &src, 2, 2));
    EXPECT_EQ(-1, PDS_rztAddParkAlarm(&full.rzt, &src, 2, 2));
    PDS_RZT none{};
    EXPECT_EQ(-1, PDS_rztAddDriveAlarm(&none, &src, 2, 2));
    // The hook must go before `said` leaves scope, or a later log line would write into a dead
    // string. The checks in between are EXPECTs, so a failure cannot return early and skip this.
    OSA_logSetHook(nullptr, nullptr);
    EXPECT_EQ(1u, rd32(full.buf, 16));  // a refused entry leaves the record as it was
    // each kind in its own words
    EXPECT_NE(std::string::npos,
              said.find("there is no enough memory to save drive in/out alarm event!\n"))
        << said;
    EXPECT_NE(std::string::npos,
              said.find("there is no enough memory to save parking alarm event!\n"));
    EXPECT_NE(std::string::npos, said.find("PDS AnalyseRzt is Null.\n"));
}

// Boxes whose centre is (x, y): the test drives the centre ring directly.
PDS_RECT at(int x, int y) {
    return PDS_RECT{int16_t(x - 10), int16_t(y - 10), int16_t(x + 10), int16_t(y + 10)};
}

// Nothing is judged before the ring holds ten centres. The tenth is then compared with the
// sixth-newest, and a squared distance of exactly 200 still counts as standing.
TEST(PdsPark, parksWithinSquaredDistance200OfTheSixthNewestCentre) {
    struct Case {
        int dx, dy;  // newest centre against the five before it
        int want;
    } cases[] = {
        {14, 2, PDS_PARK_NOW_PARKED},  // 196 + 4 = 200: parks
        {10, 11, PDS_PARK_MOVING},     // 100 + 121 = 221
        {15, 0, PDS_PARK_MOVING},      // 225
    };
    for (const Case& c : cases) {
        PDS_CENTRE_RING_T ring{};
        PDS_PARK_STATE s{};
        for (int i = 0; i < 9; ++i) {
            PDS_centrePush(&ring, at(500, 500));
            EXPECT_EQ(PDS_PARK_WAIT, PDS_parkJudge(&s, &ring));  // fewer than ten centres
        }
        PDS_centrePush(&ring, at(500 + c.dx, 500 + c.dy));
        EXPECT_EQ(c.want, PDS_parkJudge(&s, &ring)) << c.dx << "," << c.dy;
        EXPECT_EQ(c.want == PDS_PARK_NOW_PARKED, s.parked);
    }
}

// The newest centre is held against the sixth-newest, not a nearer one: a car back where it was
// five frames ago stands, one that was elsewhere then moves.
TEST(PdsPark, theSixthNewestCentreIsTheReference) {
    struct Case {
        int sixthDx;  // the sixth-newest centre's offset; every other centre at (500, 500)
        int want;
    } cases[] = {{0, PDS_PARK_NOW_PARKED}, {40, PDS_PARK_MOVING}};
    for (const Case& c : cases) {
        PDS_CENTRE_RING_T ring{};
        PDS_PARK_STATE s{};
        // The newest centre is push 9, so the sixth-newest is push 9 - 5 = 4. Moving only that one
        // by 40 gives 1600, well above 200, although the other nine centres are identical.
        for (int i = 0; i < 10; ++i) PDS_centrePush(&ring, at(i == 4 ? 500 + c.sixthDx : 500, 500));
        EXPECT_EQ(c.want, PDS_parkJudge(&s, &ring)) << c.sixthDx;
    }
}

// Leaving takes more than parking does: the limit rises from 200 to 800 and must be passed three
// times running. Box jitter of a standing car therefore does not end its parking.
TEST(PdsPark, parkedVehicleMovesOnlyAfterThreeFramesInARowAbove800) {
    PDS_CENTRE_RING_T ring{};
    PDS_PARK_STATE s{};
    for (int i = 0; i < 10; ++i) PDS_centrePush(&ring, at(600, 600));
    ASSERT_EQ(PDS_PARK_NOW_PARKED, PDS_parkJudge(&s, &ring));
    EXPECT_EQ(600, s.parkX);
    EXPECT_EQ(600, s.parkY);
    // 28^2 + 4^2 = 800 stays; 29^2 = 841 counts.
    const struct {
        int dx, dy, want;
        uint32_t count;
    } steps[] = {
        {29, 0, PDS_PARK_STILL, 1},   {29, 0, PDS_PARK_STILL, 2},
        {28, 4, PDS_PARK_STILL, 0},  // restart
        {29, 0, PDS_PARK_STILL, 1},   {0, 29, PDS_PARK_STILL, 2},
        {-29, 0, PDS_PARK_MOVING, 0},
    };
    // The counter runs 1, 2, then back to 0 at the step of exactly 800, then 1, 2, and the third
    // frame in a row ends the parking and clears it. The last three steps go in different
    // directions: only the distance counts.
    for (const auto& st : steps) {
        PDS_centrePush(&ring, at(600 + st.dx, 600 + st.dy));
        EXPECT_EQ(st.want, PDS_parkJudge(&s, &ring)) << st.dx << "," << st.dy;
        EXPECT_EQ(st.count, s.moveCount);
    }
    EXPECT_FALSE(s.parked);
}

// Index 0 is the newest centre and 9 the oldest one kept. After pushes 0 to 24 these are 100 + 24
// = 124 and 100 + 15 = 115, and the count stays at ten although the ring has wrapped more than
// once.
TEST(PdsPark, ringKeepsTheTenNewestCentres) {
    PDS_CENTRE_RING_T ring{};
    for (int i = 0; i < 25; ++i) PDS_centrePush(&ring, at(100 + i, 200));
    EXPECT_EQ(10u, ring.num);
    int32_t x, y;
    PDS_centreAt(&ring, 0, &x, &y);
    EXPECT_EQ(124, x);
    PDS_centreAt(&ring, 9, &x, &y);
    EXPECT_EQ(115, x);
    EXPECT_EQ(200, y);
}

}  // namespace
